// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// What a replacement's new file carries over from the old one.
#include "TextFile.h"
#include "TextFileInternal.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace textfile {

void CarryOver(int fd, const struct stat& old) {
    struct stat fresh {};
    if (::fstat(fd, &fresh) < 0)
        RaiseErrno(errno);
    // Keeps the owner and group where the process may (as root, or a group
    // it belongs to); otherwise the new file is the writer's own.
    if (fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid) {
        if (::fchown(fd, old.st_uid, old.st_gid) < 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) < 0) {
            // Neither could be kept: the file stays the writer's own.
        }
    }
    if (::fchmod(fd, old.st_mode & 0777) < 0)
        RaiseErrno(errno);
}

} // namespace textfile
