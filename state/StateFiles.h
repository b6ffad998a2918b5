// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The two files that keep the machine's takings and spread between runs. The
// names are used bare, so both files live in the current working directory at
// the moment of use. Each file holds one line of single-byte text; the texts
// are raw bytes and go back to disk exactly as they came.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The machine's takings, in coins, as decimal text.
inline constexpr const char* DataFileName = "data.dm";
// The spread, as decimal text.
inline constexpr const char* SpreadFileName = "via.pb";

// The first line of the named state file, without its line break; the file is
// shared with readers only while it is read. Raises EInOutError when the file
// cannot be opened or read ("File not found" when it is missing; see
// ReadFirstLine for links, files that are not plain files and overlong lines).
std::string ReadStateText(const std::string& name);

// Replaces the named state file with exactly the text's bytes, no line break,
// creating it when it is missing. The old content is replaced as a whole or
// not at all: a failed write raises EInOutError and leaves the file as it was.
void WriteStateText(const std::string& name, std::string_view text);

// Writes the takings like WriteStateText, keeping what other games in the
// same folder saved meanwhile. `base` is the takings text that `text` counts
// on from: what this run read from the file, "0" when it read none, or the
// text this run last wrote there. Under the folder's lock, which every game
// takes for its saves, the file is read again:
// - no file where the name leads (none, or a link that leads nowhere):
//   `text` is written, byte for byte, creating it;
// - a file whose first line cannot be read (see ReplaceFileContents): it is
//   left as it is, and that read's EInOutError is raised;
// - `text` is `base`, so this run has nothing to add: the file is written
//   only when it still holds `base` and that is an integer text (`text` goes
//   back as it was read); otherwise it is left as it is;
// - holding `base`: `text` is written, byte for byte;
// - holding another integer text: another game has saved since. What is
//   written is IntToStr(its value + (text - base)), in 32-bit wrapping
//   arithmetic, unless `text` or `base` is no integer text; then `text` is
//   written as it is;
// - holding no integer text: `text` is written as it is.
// `written`, when given, is called as soon as the file holds what was
// written, before anything that may still fail (the flush of the folder), so
// that the caller moves its base then, whether or not this raises.
void WriteTakingsText(const std::string& name, std::string_view base, std::string_view text,
                      const std::function<void()>& written = nullptr);

// Writes the text like WriteStateText where no file stands where the name
// leads (none, or a link that leads nowhere, which is created through); a file
// that stands there is left as it is, and one whose first line cannot be read
// raises that read's EInOutError.
void CreateStateText(const std::string& name, std::string_view text);

// Whether anything stands under the name (a folder counts).
bool StateFileExists(const std::string& name);

// Whether the error code of an EInOutError raised here says that the state
// file was not there ("File not found").
bool IsFileNotFound(int errorCode);

// Raises EInOutError again with the error code of an earlier failure, and
// its message.
[[noreturn]] void RaiseStateFileError(int errorCode);
