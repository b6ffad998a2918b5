// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "Forms.h"

#include "WindowPlacement.h"

#include <QEvent>
#include <QMargins>
#include <QMoveEvent>
#include <QRect>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

namespace {

constexpr Qt::WindowStates SizingStates = Qt::WindowMaximized | Qt::WindowFullScreen;

// How long the window system's size changes must have settled before the
// size is put back: it reports a change of state and the geometry that goes
// with it one after the other, and a drag of the border as a stream.
constexpr int SettleMilliseconds = 50;

} // namespace

TForm::TForm(QWidget* parent) : QWidget(parent) {
    restoreTimer_.setSingleShot(true);
    restoreTimer_.setInterval(SettleMilliseconds);
    connect(&restoreTimer_, &QTimer::timeout, this, &TForm::RestoreSize);
}

void TForm::setAutoSize(bool on) {
    autoSize_ = on;
    if (on)
        ScheduleRestore();
}

QSize TForm::ControlsExtent() const {
    QRect extent;
    for (QObject* child : children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (control && !control->isWindow() && control->isVisibleTo(this))
            extent |= control->geometry();
    }
    if (extent.isEmpty())
        return size();
    return {extent.right() + 1, extent.bottom() + 1};
}

void TForm::PlaceOnScreen(QPoint place) {
    place_ = place;
    MoveNear(place);
}

void TForm::MoveNear(QPoint place) {
    QRect frame = frameGeometry();
    frame.moveTopLeft(place);
    const QScreen* screen = this->screen();
    move(screen ? KeptOnScreen(frame, screen->availableGeometry()) : place);
}

// The window manager frames the window after it is first shown; the frame's
// margins are known from then on, and the window takes its place again with
// them. Later moves and size changes are the player's or the window
// manager's, and stand.
void TForm::PlaceAgainOnceFramed() {
    if (!place_ || !isVisible() || (windowState() & SizingStates))
        return;
    const QRect frame = frameGeometry();
    const QMargins margins(geometry().left() - frame.left(), geometry().top() - frame.top(),
                           frame.right() - geometry().right(),
                           frame.bottom() - geometry().bottom());
    if (margins.isNull())
        return;
    const QPoint place = *place_;
    place_.reset();
    MoveNear(place);
}

void TForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    PlaceAgainOnceFramed();
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (QWindow* window = windowHandle(); window && window != watchedWindow_) {
        window->installEventFilter(this);
        watchedWindow_ = window;
    }
    PlaceAgainOnceFramed();
}

void TForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceAgainOnceFramed();
    if (autoSize_ && event->size() != ControlsExtent())
        ScheduleRestore();
}

void TForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (autoSize_ && event->type() == QEvent::WindowStateChange && (windowState() & SizingStates))
        ScheduleRestore();
}

// Every further change starts the wait anew, so that the size is put back
// from the window's latest state, not from one the window system has already
// left.
void TForm::ScheduleRestore() {
    restoreTimer_.start();
}

void TForm::RestoreSize() {
    if (!autoSize_)
        return;
    if (windowState() & SizingStates) {
        // The window system gives the window back its place and size; should
        // the size still differ then, resizeEvent comes here again.
        setWindowState(windowState() & ~SizingStates);
        return;
    }
    const QSize extent = ControlsExtent();
    if (size() != extent) {
        resize(extent);
    } else if (reported_ && *reported_ != extent) {
        // The window has asked for its size, but the window system holds
        // another: a window manager in the middle of an interactive resize
        // drops the request without a word, and when it ends the resize at the
        // size it already holds, it reports nothing either. Ask again, from
        // the size it holds, so that the request reaches it anew.
        resize(*reported_);
        resize(extent);
    } else {
        return;
    }
    // Look again once the window system has had the time to answer.
    ScheduleRestore();
}

// The window system's reports of the window's size reach its QWindow; the
// widget hears only of those that differ from the size it last asked for.
bool TForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Resize)
        reported_ = static_cast<QResizeEvent*>(event)->size();
    return QWidget::eventFilter(watched, event);
}
