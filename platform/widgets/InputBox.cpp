// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "InputBox.h"

#include "Accessibility.h"
#include "TextConversion.h"
#include "WindowPlacement.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

// Builds the dialog on the stack, runs it in a modal event loop and picks the result by how that
// loop ended. The widgets become the dialog's children, so they are destroyed with it on return.
// Title, texts and layout come first, because PrepareDialog measures the title and adds a spacer
// to the layout. Only then is the size settled, which centring relies on.
std::string InputBox(const std::string& caption, const std::string& prompt,
                     const std::string& defaultText) {
    InstallAccessibleInterfaces(); // the edit box's answers to screen readers
    QDialog dialog;
    dialog.setObjectName(QLatin1StringView(InputBoxName));
    dialog.setWindowTitle(Utf8ToQString(caption));

    auto* label = new QLabel(Utf8ToQString(prompt), &dialog);
    label->setObjectName(QLatin1StringView(InputBoxPromptName));
    // A prompt that looks like markup is shown literally.
    label->setTextFormat(Qt::PlainText);

    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QLatin1StringView(InputBoxEditName));
    // A longer default text is cut to this limit in the box.
    edit->setMaxLength(InputBoxMaxLength);
    edit->setText(Utf8ToQString(defaultText));
    edit->selectAll();
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 40);
    // The prompt names the edit box, for a screen reader to read with it.
    label->setBuddy(edit);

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
    // Holds the dialog at its layout's size hint, so its border can't be dragged.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    PrepareDialog(dialog);
    dialog.adjustSize();
    CentreOnScreen(dialog);
    edit->setFocus();

    if (dialog.exec() == QDialog::Accepted)
        return QStringToUtf8(edit->text());
    // The argument itself comes back, so edits are dropped and an overlong default stays whole.
    return defaultText;
}
