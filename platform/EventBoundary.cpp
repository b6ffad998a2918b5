// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "EventBoundary.h"

#include "ErrorBoxHook.h"
#include "Forms.h"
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

// A message box sizes itself as it is shown; it is centred on the screen
// once it has its size.
class ErrorMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        CentreOnScreen(*this);
    }
};

void ShowModalErrorBox(const QString& title, const QString& text) {
    ErrorMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorBox"));
    // A message may quote any text; none of it is markup.
    box.setTextFormat(Qt::PlainText);
    // The button's text is fixed, whatever translation is installed.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    PrepareDialog(box);
    box.exec();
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
        const QString text = DecodeMessage(ErrorBoxText(std::string(message)));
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
