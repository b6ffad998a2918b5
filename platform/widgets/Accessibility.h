// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// What screen readers are told about the platform's controls.
#pragma once

// Installs the accessible interfaces of the platform's controls, which then
// stand in for Qt's own:
// - every QLineEdit (TEdit, the input dialog's edit box) answers each text
//   and boundary question at once, the ends of its text included, where Qt's
//   own search for a word at the end of the text never returns; its text is
//   one run of attributes, so that a screen reader reads it whole; and while
//   assistive technology listens, a box that gets the focus by the keyboard
//   selects its text only once the focus is announced, so that it is read
//   once; each character's box is where the box draws it;
// - every QTextEdit (the payout board's columns) answers as the edit boxes
//   do, offsets beyond either end of its text included, and prints nothing,
//   where Qt's own prints a warning for each such offset;
// - a TForm is a frame (a top-level window of its own), and its hidden
//   controls are not among its children;
// - a TLabel is static text named by its caption, or, while it announces
//   (TLabel::Announce), a notification named by its latest announcement.
// Call once the QApplication exists and before the first widget is asked
// about; calling it again does nothing.
void InstallAccessibleInterfaces();
