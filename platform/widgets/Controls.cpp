// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "Controls.h"

#include <QAccessible>
#include <qdrawutil.h>
#include <QEvent>
#include <QPainter>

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

TButton::TButton(QWidget* parent) : QPushButton(parent) {}

void TButton::setEnabled(bool on) {
    // The window's focus widget, whether or not the window is active now.
    QWidget* form = window();
    if (!on && form != this && form->focusWidget() == this)
        form->setFocus(Qt::OtherFocusReason);
    QPushButton::setEnabled(on);
}
