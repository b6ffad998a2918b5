// The two files that keep the machine's takings and spread between runs. The
// names are used bare, so both files live in the current working directory at
// the moment of use. Each file holds one line of single-byte text; the texts
// are raw bytes and go back to disk exactly as they came.
#pragma once

#include <string>
#include <string_view>

// The machine's takings, in coins, as decimal text.
inline constexpr const char* DataFileName = "data.dm";
// The spread, as decimal text.
inline constexpr const char* SpreadFileName = "via.pb";

// The first line of the named state file, without its line break; the file is
// shared with readers only while it is read. Raises EInOutError when the file
// cannot be opened or read ("File not found" when it is missing).
std::string ReadStateText(const std::string& name);

// Replaces the named state file with exactly the text's bytes, no line break,
// creating it when it is missing. The old content is replaced as a whole or
// not at all: a failed write raises EInOutError and leaves the file as it was.
void WriteStateText(const std::string& name, std::string_view text);

// Whether anything stands under the name (a folder counts).
bool StateFileExists(const std::string& name);
