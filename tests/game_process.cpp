// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// One game in a process of its own, for tests that play several games at once
// in one folder: the main window with its real handlers, in the current
// folder, driven by lines on standard input. The stake dialog is answered
// "100" and error boxes are reported instead of shown. Each command is
// answered by the texts of the error boxes it raised, one "box <text>" line
// each, and then one line:
//   (at start-up)  "ready <Edit2> <Edit3>"
//   throw          "thrown <Edit2> <Edit3>"   (presses Button1)
//   exit           "exited <Edit2> <0 or 1, whether the window is still shown>"
//                                             (presses Button2)
// The program ends at the end of its input.
#include "ApplicationSetup.h"
#include "ErrorBoxHook.h"
#include "InputBox.h"
#include "QtTestSupport.h"
#include "TextConversion.h"
#include "Unit1.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <iostream>
#include <memory>
#include <string>

namespace {

std::string Field(QLineEdit* edit) {
    return FieldToBytes(edit->text());
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    InitializeForms();
    SetErrorBoxHook([](const QString&, const QString& text) {
        std::cout << "box " << text.toStdString() << "\n";
    });

    auto answering = std::make_unique<qttest::InputBoxAnswerer>(QStringLiteral("100"));
    Tchis form;
    answering.reset();
    form.show();
    std::cout << "ready " << Field(form.Edit2) << " " << Field(form.Edit3) << std::endl;

    for (std::string command; std::getline(std::cin, command);) {
        if (command == "throw") {
            form.Button1->click();
            std::cout << "thrown " << Field(form.Edit2) << " " << Field(form.Edit3) << std::endl;
        } else if (command == "exit") {
            form.Button2->click();
            std::cout << "exited " << Field(form.Edit2) << " " << form.isVisible() << std::endl;
        } else {
            std::cout << "unknown " << command << std::endl;
        }
    }
    return 0;
}
