// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "Controls.h"

#include <QAccessible>
#include <qdrawutil.h>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QtGlobal>

#include <utility>

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    setAutoFillBackground(true);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMargin(0);
    setIndent(0);
}

void TLabel::setAutoSize(bool on) {
    autoSize_ = on;
    FitToText();
}

void TLabel::setText(const QString& text) {
    if (text == QLabel::text())
        return;
    QLabel::setText(text);
    FitToText();
}

void TLabel::Announce(const QString& text) {
    if (!announces_)
        return;
    announcement_ = text;
    // The name changes first, so that a screen reader that keeps names reads
    // the new one when the label shows.
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

void TLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        FitToText();
}

void TLabel::FitToText() {
    if (autoSize_)
        resize(sizeHint());
}

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    setAutoFillBackground(true);
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
}

void TPanel::setCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect bevel = contentsRect();
    qDrawShadePanel(&painter, bevel, palette(), false, 1);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(bevel.adjusted(1, 1, -1, -1), Qt::AlignCenter, caption_);
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {}

void TEdit::setText(const QString& text) {
    QLineEdit::setText(text);
    setCursorPosition(0);
}

void TEdit::setVisible(bool visible) {
    if (!visible && !shownEchoMode_) {
        shownEchoMode_ = echoMode();
        setEchoMode(NoEcho);
    } else if (visible && shownEchoMode_) {
        setEchoMode(*std::exchange(shownEchoMode_, std::nullopt));
    }
    QLineEdit::setVisible(visible);
}

namespace {

// The latest key released on any button (compared, never followed), when,
// and whether that button had seen it pressed: a repeat's release may go to
// the button that had the focus and its press to the next one.
struct ButtonRelease {
    const TButton* Button = nullptr;
    int Key = 0;
    quint64 At = 0;
    bool WasDown = false;
};
ButtonRelease LastRelease;

} // namespace

TButton::TButton(QWidget* parent) : QPushButton(parent) {}

void TButton::setEnabled(bool on) {
    // The window's focus widget, whether or not the window is active now.
    QWidget* form = window();
    if (!on && form != this && form->focusWidget() == this)
        form->setFocus(Qt::OtherFocusReason);
    QPushButton::setEnabled(on);
}

void TButton::focusInEvent(QFocusEvent* event) {
    keysDown_.clear();
    QPushButton::focusInEvent(event);
}

void TButton::focusOutEvent(QFocusEvent* event) {
    keysDown_.clear();
    QPushButton::focusOutEvent(event);
}

void TButton::keyPressEvent(QKeyEvent* event) {
    // A repeat that the window system did not mark as one is told by its
    // time: X sends each repeat as a release and a press at the same moment,
    // and Qt marks them only when it has read the press by the time it reads
    // the release, which a busy machine can delay.
    const bool unmarkedRepeat = !event->isAutoRepeat() && event->timestamp() != 0 &&
                                event->key() == LastRelease.Key &&
                                event->timestamp() == LastRelease.At;
    if (unmarkedRepeat && LastRelease.Button == this && LastRelease.WasDown)
        keysDown_.insert(event->key()); // still held
    if (!event->isAutoRepeat() && !unmarkedRepeat) {
        keysDown_.insert(event->key());
    } else if (!keysDown_.contains(event->key())) {
        event->accept(); // held since before the focus came here
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TButton::keyReleaseEvent(QKeyEvent* event) {
    // An automatic repeat releases the key too, before it presses it again.
    const bool pressedHere = keysDown_.contains(event->key());
    if (!event->isAutoRepeat())
        keysDown_.remove(event->key());
    LastRelease = {this, event->key(), event->timestamp(), pressedHere};
    if (!pressedHere) {
        event->accept();
        return;
    }
    QPushButton::keyReleaseEvent(event);
}
