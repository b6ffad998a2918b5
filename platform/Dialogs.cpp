/*
 * Converts between the program's byte strings and Qt's text, names the application to the desktop,
 * and runs two modal dialogs on top of those conversions. A failure's message goes through
 * ErrorBoxText, then DecodeMessage, and ends in the hook if one is set, otherwise in a message
 * box. That hook is the one piece of state kept here between calls. Qt keeps the application's
 * name, which is read each time an error is shown, so InitApplicationTitle has to run earlier for
 * its title to appear.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QByteArrayView>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <utility>

// ---- Texts ---------------------------------------------------------------

QString BytesToField(std::string_view bytes) {
    // The length is passed along, so a NUL does not end the text; byte 0xE9 becomes U+00E9.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string FieldToBytes(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString Utf8ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string QStringToUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString DecodeMessage(std::string_view message) {
    const QByteArrayView bytes(message.data(), static_cast<qsizetype>(message.size()));
    // Stateless: a sequence cut off at the end is an error, not pending input.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    // Whether the bytes were valid is known only after this conversion. "caf" followed by the
    // single byte 0xE9 is a cut-off sequence, so this text is dropped and Latin-1 gives "café".
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes.data(), bytes.size());
}

// ---- The application's title -------------------------------------------

QString ApplicationTitle(const QString& programPath) {
    const QString name = programPath.mid(programPath.lastIndexOf(QLatin1Char('/')) + 1);
    qsizetype start = 0;
    while (start < name.size() && name[start] == QLatin1Char('.'))
        ++start;
    // For ".tambrel.bin" start is 1 and dot is 8, so the title is the 7 characters from 1. Without
    // a further dot the length -1 takes the rest, and a name of dots alone gives an empty title.
    const qsizetype dot = name.indexOf(QLatin1Char('.'), start);
    const QString title = name.mid(start, dot < 0 ? -1 : dot - start);
    // The first character stays as it is (a lone low surrogate that toLower
    // meets when the first one is outside the BMP stays as it is too).
    return title.left(1) + title.mid(1).toLower();
}

void InitApplicationTitle() {
    QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty() && !QCoreApplication::arguments().isEmpty())
        program = QCoreApplication::arguments().constFirst();
    QCoreApplication::setApplicationName(ApplicationTitle(program));
}

void InitApplicationDesktop(const char* desktopFileName, const char* const iconXpm[]) {
    QGuiApplication::setDesktopFileName(QString::fromUtf8(desktopFileName));
    QApplication::setWindowIcon(QIcon(QPixmap(iconXpm)));
}

// ---- The error box -----------------------------------------------------

namespace {

// The hook is built at the first call, so it is ready even for code that runs during static
// initialisation.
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

} // namespace

std::string ErrorBoxText(const std::string& message) {
    // The cast matters for UTF-8: a message ending in "é" has 0xA9 last, 169 against 46 for ".",
    // and gets its period; as a signed char it would be negative and get none.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

void ShowErrorBox(std::string_view message) noexcept {
    try {
        const QString title = QCoreApplication::applicationName();
        const QString text = DecodeMessage(ErrorBoxText(std::string(message)));
        // Calls a copy, so a hook that replaces itself through SetErrorBoxHook is not destroyed
        // while it runs.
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

// ---- The input dialog ----------------------------------------------------

std::string InputBox(const std::string& caption, const std::string& prompt,
                     const std::string& defaultText) {
    QDialog dialog;
    dialog.setObjectName(QLatin1StringView(InputBoxName));
    dialog.setWindowTitle(Utf8ToQString(caption));

    auto* label = new QLabel(Utf8ToQString(prompt), &dialog);
    label->setObjectName(QLatin1StringView(InputBoxPromptName));
    label->setTextFormat(Qt::PlainText);

    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QLatin1StringView(InputBoxEditName));
    // A default of 300 characters is cut to 255 in the box; OK then returns the cut text, Cancel
    // all 300.
    edit->setMaxLength(InputBoxMaxLength);
    edit->setText(Utf8ToQString(defaultText));
    edit->selectAll();
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 40);

    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QLatin1StringView(InputBoxOkName));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setObjectName(QLatin1StringView(InputBoxCancelName));
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The size must be settled before centring. On an area of 1920 by 1040 at (0, 30), a dialog of
    // 300 by 120 goes to (810, 490).
    dialog.adjustSize();
    if (const QScreen* screen = dialog.screen()) {
        const QRect area = screen->availableGeometry();
        dialog.move(area.x() + (area.width() - dialog.width()) / 2,
                    area.y() + (area.height() - dialog.height()) / 2);
    }
    edit->setFocus();

    // Esc and closing the window end exec as Cancel does; defaultText then goes back byte for
    // byte, without a trip through Qt's text.
    if (dialog.exec() == QDialog::Accepted)
        return QStringToUtf8(edit->text());
    return defaultText;
}
