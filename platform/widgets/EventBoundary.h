// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The event boundary: the error box that shows a failure's message, and the
// running of an event's handler so that no failure crosses Qt's event loop.
#pragma once

#include "Exceptions.h"

#include <exception>
#include <string>
#include <string_view>

// The text the error box shows for a message: the message with "." added when
// its last byte sorts after "." (so "File not found" gets one, and a message
// ending in ".", "!", "'", ")" or a blank gets none); an empty message stays
// empty.
std::string ErrorBoxText(const std::string& message);

// How many characters of a long word, and of a long text, the error box shows
// at each end.
inline constexpr int ErrorBoxWordEnds = 30;
inline constexpr int ErrorBoxTextEnds = 250;

// Shows the error box for a message: the error icon, one "OK" button, as title
// the application's name (InitApplicationTitle in ApplicationTitle.h), as text
// ErrorBoxText of the message, decoded by DecodeMessage (TextConversion.h),
// shown as plain text; or, while a hook is set, calls the hook instead
// (ErrorBoxHook.h). A long text is shortened, so that the box fits the screen
// and shows at once: first each word (a run of characters that are not white
// space) of more than 2 * ErrorBoxWordEnds + 1 characters (UTF-16 code units)
// to its first and last ErrorBoxWordEnds with "…" (U+2026) between them, then
// in the same way the whole text, to ErrorBoxTextEnds at each end; an end that
// would cut a surrogate pair keeps one fewer. The hook gets the text so
// shortened. Returns when the player dismisses the box. Never throws.
void ShowErrorBox(std::string_view message) noexcept;
void ShowException(const Exception& e) noexcept;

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
