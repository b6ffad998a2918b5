// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The modal input dialog.
#pragma once

#include <string>

// Object names of the input dialog's parts, for finding them while it runs
// (QApplication::activeModalWidget() is the dialog).
inline constexpr const char* InputBoxName = "InputBox";
inline constexpr const char* InputBoxPromptName = "InputBoxPrompt";
inline constexpr const char* InputBoxEditName = "InputBoxEdit";
inline constexpr const char* InputBoxOkName = "InputBoxOk";
inline constexpr const char* InputBoxCancelName = "InputBoxCancel";

// The longest text the input dialog's edit box takes.
inline constexpr int InputBoxMaxLength = 255;

// Asks for a text in a modal dialog centred on the screen: the caption as
// title, the prompt above a one-line edit box that holds the default text all
// selected (the prompt names the box for screen readers), and the buttons
// "OK" (also Enter) and "Cancel" (also Esc). Returns
// the edited text on OK, the default text on Cancel or when the dialog is
// closed. All texts are UTF-8.
std::string InputBox(const std::string& caption, const std::string& prompt,
                     const std::string& defaultText);
