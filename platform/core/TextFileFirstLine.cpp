// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Reading a file's first line, within FirstLineLimit.
#include "TextFile.h"
#include "TextFileInternal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <sys/file.h>
#include <unistd.h>

namespace textfile {
namespace {

// Reads are made in whole buffers of this size.
constexpr std::size_t ReadBufferSize = 65536;

void AppendWithoutCarriageReturns(std::string& line, const char* bytes, std::size_t count) {
    const char* const end = bytes + count;
    while (bytes < end) {
        const void* found = std::memchr(bytes, '\r', static_cast<std::size_t>(end - bytes));
        const char* stop = found != nullptr ? static_cast<const char*>(found) : end;
        line.append(bytes, static_cast<std::size_t>(stop - bytes));
        bytes = stop + 1;
    }
}

} // namespace

std::string ReadLineFrom(int fd, off_t size) {
    std::string line;
    line.reserve(static_cast<std::size_t>(
        std::clamp<off_t>(size, 0, static_cast<off_t>(FirstLineLimit) + 1)));
    char buffer[ReadBufferSize];
    std::size_t length = 0;            // bytes of the line so far, carriage returns included
    bool endsInCarriageReturn = false; // the last byte read so far is a carriage return
    for (;;) {
        const ssize_t got = Retrying([&] { return ::read(fd, buffer, sizeof buffer); });
        if (got < 0)
            RaiseErrno(errno);
        if (got == 0)
            break;
        const auto count = static_cast<std::size_t>(got);
        const void* found = std::memchr(buffer, '\n', count);
        const std::size_t taken =
            found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - buffer)
                             : count;
        length += taken;
        if (taken > 0)
            endsInCarriageReturn = buffer[taken - 1] == '\r';
        if (found != nullptr) {
            // A carriage return just before the line feed belongs to the line break.
            if (length - (endsInCarriageReturn ? 1 : 0) > FirstLineLimit)
                RaiseInOutError(InOutCode::LineTooLong);
            AppendWithoutCarriageReturns(line, buffer, taken);
            return line;
        }
        // One byte more may still be the carriage return of a line break.
        if (length > FirstLineLimit + 1)
            RaiseInOutError(InOutCode::LineTooLong);
        AppendWithoutCarriageReturns(line, buffer, taken);
    }
    if (length > FirstLineLimit)
        RaiseInOutError(InOutCode::LineTooLong);
    return line;
}

} // namespace textfile

std::string ReadFirstLine(const std::string& path) {
    using namespace textfile;
    const LockDeadline deadline;
    const Place place = Resolve(path);
    if (!place.Exists)
        RaiseInOutError(InOutCode::FileNotFound);
    CheckRegular(place.Info);
    UniqueFd file = OpenRegular(place, O_RDONLY);
    if (!file.IsOpen())
        RaiseErrno(errno);
    WaitForLock(file.Get(), LOCK_SH, deadline);
    return ReadLineFrom(file.Get(), place.Info.st_size);
}
