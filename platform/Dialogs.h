// The platform's dialogs and its event boundary: the modal input dialog, the
// error box that shows a failure's message, the application's title that the
// error box and the desktop show, and the text conversions between the
// program's strings and Qt's.
#pragma once

#include "Exceptions.h"

#include <QString>

#include <exception>
#include <functional>
#include <string>
#include <string_view>

// ---- Texts ---------------------------------------------------------------

// A display field holds raw bytes one character per byte (U+0000..U+00FF), so
// that any byte string, NUL included, goes in and comes back unchanged.
QString BytesToField(std::string_view bytes);
// The field's text as bytes; a character above U+00FF (which no byte string
// put there) becomes '?'.
std::string FieldToBytes(const QString& text);

// The program's own texts are UTF-8.
QString Utf8ToQString(std::string_view text);
std::string QStringToUtf8(const QString& text);

// A failure message as the error box shows it: decoded as UTF-8 when the
// bytes are valid UTF-8, otherwise byte for byte as Latin-1, so that a message
// quoting arbitrary bytes (a line of a file) still shows every byte.
QString DecodeMessage(std::string_view message);

// ---- The application's title -------------------------------------------

// The title that names the program: the program file's name without its
// folder and without everything from its first ".", every character after
// the first lower-cased by Unicode rules ("/usr/bin/TAMBREL.bin" gives
// "Tambrel"). Leading dots mark a hidden file on this system and are not
// taken as the start of an extension: ".tambrel.bin" gives "tambrel".
QString ApplicationTitle(const QString& programPath);

// Sets the application's name to ApplicationTitle of the program's file. Call
// it once after the QApplication is created and before the first window is
// created: the window system reads the name as the windows' class then.
void InitApplicationTitle();

// Names the program to the desktop besides its title. desktopFileName is the
// name of its desktop entry without ".desktop", by which docks and Wayland
// compositors find its menu entry and icon. iconXpm, an XPM picture compiled
// into the program, becomes the icon of every window that sets none of its
// own, the input dialog and the error box among them; reading it loads no
// image plugin. Call once, after the QApplication is created and before the
// first window is created.
void InitApplicationDesktop(const char* desktopFileName, const char* const iconXpm[]);

// ---- The error box -----------------------------------------------------

// The text the error box shows for a message: the message with "." added when
// its last byte sorts after "." (so "File not found" gets one, and a message
// ending in ".", "!", "'", ")" or a blank gets none); an empty message stays
// empty.
std::string ErrorBoxText(const std::string& message);

// Shows the error box for a message: the error icon, one "OK" button, as title
// the application's name (see InitApplicationTitle), as text ErrorBoxText of
// the message, decoded by DecodeMessage, shown as plain text. Returns when the
// player dismisses the box. Never throws.
void ShowErrorBox(std::string_view message) noexcept;
void ShowException(const Exception& e) noexcept;

// Replaces the error box: while a hook is set, ShowErrorBox calls it with the
// title and the text instead of showing the modal box. An empty hook restores
// the box. Returns the hook that was set before.
using ErrorBoxHook = std::function<void(const QString& title, const QString& text)>;
ErrorBoxHook SetErrorBoxHook(ErrorBoxHook hook);

// ---- The event boundary --------------------------------------------------

// The message shown for a thrown object that is not a std::exception.
inline constexpr const char* UnknownExceptionMessage = "Unknown exception";

// Runs an event's handler. A failure it throws ends the handler there (what it
// changed before stays changed) and is shown in the error box; nothing thrown
// ever leaves this function, so no exception crosses Qt's event loop.
template <class F> void HandleEvent(F&& handler) noexcept {
    try {
        handler();
    } catch (const Exception& e) {
        ShowException(e);
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
    } catch (...) {
        ShowErrorBox(UnknownExceptionMessage);
    }
}

// ---- The input dialog ----------------------------------------------------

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
// selected, and the buttons "OK" (also Enter) and "Cancel" (also Esc). Returns
// the edited text on OK, the default text on Cancel or when the dialog is
// closed. All texts are UTF-8.
std::string InputBox(const std::string& caption, const std::string& prompt,
                     const std::string& defaultText);
