// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The error table's messages and errno mappings, and raising its errors.
#include "Exceptions.h"
#include "TextFile.h"
#include "TextFileInternal.h"

#include <string>

namespace {

// The table's rows stand in the order of their codes, each code once.
constexpr bool TableIsOrdered() {
    for (std::size_t i = 1; i < InOutErrors.size(); ++i)
        if (static_cast<int>(InOutErrors[i - 1].Code) >= static_cast<int>(InOutErrors[i].Code))
            return false;
    return true;
}
static_assert(TableIsOrdered());

const InOutErrorRow* RowOf(int code) {
    for (const InOutErrorRow& row : InOutErrors)
        if (static_cast<int>(row.Code) == code)
            return &row;
    return nullptr;
}

} // namespace

std::string InOutErrorMessage(int code) {
    if (const InOutErrorRow* row = RowOf(code); row != nullptr && !row->Message.empty())
        return std::string(row->Message);
    return "I/O error " + std::to_string(code);
}

int InOutCodeFromErrno(int error) {
    for (const InOutErrorRow& row : InOutErrors)
        for (const int cause : row.Causes)
            if (cause != 0 && cause == error)
                return static_cast<int>(row.Code);
    return error;
}

void RaiseInOutError(int code) {
    throw EInOutError(code, InOutErrorMessage(code));
}

void RaiseInOutError(InOutCode code) {
    RaiseInOutError(static_cast<int>(code));
}

void textfile::RaiseErrno(int error) {
    RaiseInOutError(InOutCodeFromErrno(error));
}
