// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "EventBoundary.h"

#include "ErrorBoxHook.h"
#include "TextConversion.h"
#include "WindowPlacement.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStringView>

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
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Orca 48 finds no text of its own in a Qt 6.8 message box and says only
    // the alert's name and description, so the message is its description
    // too. Orca 43 with Qt 6.4 reads the box's text itself, and would say a
    // description as well: there the box has none.
    box.setAccessibleDescription(text);
#endif
    PrepareDialog(box);
    box.exec();
}

// Appends the part, or when it has more than 2 * ends + 1 characters its
// first and last `ends` with "…" between them, one fewer at an end that would
// cut a character outside the Basic Multilingual Plane in two.
void AppendShortened(QString& out, QStringView part, qsizetype ends) {
    if (part.size() <= 2 * ends + 1) {
        out += part;
        return;
    }
    qsizetype head = ends;
    if (part[head - 1].isHighSurrogate())
        --head;
    qsizetype tail = part.size() - ends;
    if (part[tail].isLowSurrogate())
        ++tail;
    out += part.left(head);
    out += QChar(0x2026);
    out += part.mid(tail);
}

// The text as the box shows it: each word (a run without blanks, which the
// box cannot break into lines) shortened to fit the box's width, then the
// whole shortened, so that laying it out takes no longer than for a short
// text.
QString ShownText(const QString& text) {
    QString words;
    for (qsizetype start = 0; start < text.size();) {
        const bool blank = text[start].isSpace();
        qsizetype end = start + 1;
        while (end < text.size() && text[end].isSpace() == blank)
            ++end;
        const QStringView run = QStringView(text).mid(start, end - start);
        if (blank)
            words += run;
        else
            AppendShortened(words, run, ErrorBoxWordEnds);
        start = end;
    }
    QString shown;
    AppendShortened(shown, words, ErrorBoxTextEnds);
    return shown;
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
