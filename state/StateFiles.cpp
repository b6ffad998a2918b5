// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "StateFiles.h"

#include "Exceptions.h"
#include "IntText.h"
#include "TextFile.h"

#include <cstdint>
#include <optional>

namespace {

bool IsIntegerText(std::string_view text) {
    try {
        StrToInt(text);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

// The takings to write over `current`: this run's takings since `base` added
// to what the file holds now; nullopt to leave the file as it is.
std::optional<std::string> MergedTakings(const std::optional<std::string>& current,
                                         std::string_view base, std::string_view text) {
    if (!current)
        return std::string(text);
    if (text == base) {
        // Nothing to add: only what was read goes back, as it was read.
        if (*current == base && IsIntegerText(base))
            return std::string(text);
        return std::nullopt;
    }
    if (*current == base)
        return std::string(text);
    std::int32_t now = 0;
    std::int32_t from = 0;
    std::int32_t mine = 0;
    try {
        now = StrToInt(*current);
        from = StrToInt(base);
        mine = StrToInt(text);
    } catch (const EConvertError&) {
        return std::string(text);
    }
    const std::uint32_t sum = static_cast<std::uint32_t>(now) +
                              (static_cast<std::uint32_t>(mine) - static_cast<std::uint32_t>(from));
    return IntToStr(static_cast<std::int32_t>(sum));
}

} // namespace

std::string ReadStateText(const std::string& name) {
    return ReadFirstLine(name);
}

void WriteStateText(const std::string& name, std::string_view text) {
    ReplaceFileContents(name, text);
}

void WriteTakingsText(const std::string& name, std::string_view base, std::string_view text,
                      const std::function<void()>& written) {
    ReplaceFileContents(
        name,
        [base, text](const std::optional<std::string>& current) {
            return MergedTakings(current, base, text);
        },
        written);
}

void CreateStateText(const std::string& name, std::string_view text) {
    ReplaceFileContents(name, [text](const std::optional<std::string>& current) {
        return current ? std::nullopt : std::optional<std::string>(text);
    });
}

bool StateFileExists(const std::string& name) {
    return PathExists(name);
}

bool IsFileNotFound(int errorCode) {
    return errorCode == static_cast<int>(InOutCode::FileNotFound);
}

void RaiseStateFileError(int errorCode) {
    RaiseInOutError(errorCode);
}
