// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "Forms.h"

#include "Accessibility.h"
#include "Fonts.h"

#include <QApplication>
#include <QEvent>
#include <QRect>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleFactory>

void InitializeForms() {
    SubstituteFonts();
    InstallAccessibleInterfaces();
    // Sunken client edges, raised buttons: the look the layouts are drawn for.
    if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows")))
        QApplication::setStyle(classic);
}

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

void TForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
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
    if (size() != extent)
        resize(extent);
}
