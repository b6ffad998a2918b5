// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The exceptions every failing step raises. Handlers never catch them; the
// event boundary (HandleEvent in EventBoundary.h) shows the message in the error box and goes on.
#pragma once

#include <stdexcept>
#include <string>

// Base of every failure the program reports to the player. The message is
// UTF-8 where it is the program's own text; texts quoted from outside (a file
// line, a typed answer) are kept byte for byte.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A text that is not an integer text.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A failed file operation; ErrorCode is the code the message was chosen by.
class EInOutError : public Exception {
public:
    EInOutError(int errorCode, const std::string& message)
        : Exception(message), ErrorCode(errorCode) {}
    int ErrorCode;
};
