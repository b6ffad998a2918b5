// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "EventBoundary.h"

#include "ErrorBoxHook.h"
#include "TextConversion.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace {

ErrorBoxHook& CurrentHook() {
    static ErrorBoxHook hook;
    return hook;
}

void ShowModalErrorBox(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorBox"));
    // A message may quote any text; none of it is markup.
    box.setTextFormat(Qt::PlainText);
    // The button's text is fixed, whatever translation is installed.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

// The text as the box shows it: a long one keeps its start and its end, with
// "…" for its middle, so that laying it out takes no longer than for a short
// one. A character outside the Basic Multilingual Plane is never cut in two.
QString ShownText(const QString& text) {
    constexpr qsizetype Ends = ErrorBoxTextEnds;
    if (text.size() <= 2 * Ends + 1)
        return text;
    qsizetype head = Ends;
    if (text[head - 1].isHighSurrogate())
        --head;
    qsizetype tail = text.size() - Ends;
    if (text[tail].isLowSurrogate())
        ++tail;
    return text.left(head) + QChar(0x2026) + text.mid(tail);
}

} // namespace

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

void ShowErrorBox(std::string_view message) noexcept {
    try {
        const QString title = QCoreApplication::applicationName();
        const QString text = ShownText(DecodeMessage(ErrorBoxText(std::string(message))));
        if (const ErrorBoxHook hook = CurrentHook())
            hook(title, text);
        else
            ShowModalErrorBox(title, text);
    } catch (...) {
        // Showing the failure failed too (no memory left); the program goes on.
    }
}

void ShowException(const Exception& e) noexcept {
    ShowErrorBox(e.what());
}

ErrorBoxHook SetErrorBoxHook(ErrorBoxHook hook) {
    return std::exchange(CurrentHook(), std::move(hook));
}
