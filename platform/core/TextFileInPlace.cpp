// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Rewriting a file in place, where a new file could not be what it is: the
// file keeps its owner, group, mode, access control list and attributes, as
// it keeps its inode.
#include "TextFile.h"
#include "TextFileInternal.h"

#include <cerrno>
#include <string_view>

#include <unistd.h>

namespace textfile {
namespace {

void Cut(int fd, off_t length) {
    if (Retrying([&] { return ::ftruncate(fd, length); }) < 0)
        RaiseErrno(errno);
}

// Writes the bytes from the file's start in as many writes as it takes.
void WriteAllFromStart(int fd, std::string_view bytes) {
    off_t at = 0;
    while (!bytes.empty()) {
        const ssize_t written =
            Retrying([&] { return ::pwrite(fd, bytes.data(), bytes.size(), at); });
        if (written < 0)
            RaiseErrno(errno);
        bytes.remove_prefix(static_cast<std::size_t>(written));
        at += written;
    }
}

} // namespace

void RewriteInPlace(const OldFile& old, std::string_view bytes) {
    // The other names would see the rewrite too.
    if (old.Info.st_nlink != 1)
        RaiseInOutError(InOutCode::AccessDenied);
    const int fd = old.Fd;
    const auto length = static_cast<off_t>(bytes.size());
    // A text at least as long as the old one covers every old byte in its one
    // write; a shorter one would leave old bytes after it until the cut, so
    // the file is emptied first.
    const bool covers = length >= old.Info.st_size;
    if (!covers)
        Cut(fd, 0);
    const ssize_t written = Retrying([&] { return ::pwrite(fd, bytes.data(), bytes.size(), 0); });
    if (written < 0)
        RaiseErrno(errno); // nothing was written: the old text, or an empty file
    if (static_cast<std::size_t>(written) < bytes.size()) {
        // A short write (a full disk): new bytes may stand over old ones.
        // Emptied, then written in as many writes as it takes; a failure
        // leaves the file empty.
        Cut(fd, 0);
        try {
            WriteAllFromStart(fd, bytes);
        } catch (...) {
            if (::ftruncate(fd, 0) < 0) {
                // The write's error is the one raised.
            }
            throw;
        }
    }
    Cut(fd, length);
}

} // namespace textfile
