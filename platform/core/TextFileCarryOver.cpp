// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// What a replacement's new file carries over from the old one: owner, group,
// extended attributes (the access control list among them) and its whole
// mode, or word that it cannot.
#include "TextFile.h"
#include "TextFileInternal.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace textfile {
namespace {

// The attribute that holds a file's access control list.
constexpr const char* AccessAcl = "system.posix_acl_access";

// The names of the file's extended attributes; none where its file system
// keeps none.
std::vector<std::string> AttributeNames(int fd) {
    std::string names;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0 && (errno == ENOTSUP || errno == ENOSYS))
            return {};
        if (size < 0)
            RaiseErrno(errno);
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) // ERANGE: one was added meanwhile
            RaiseErrno(errno);
    }
    std::vector<std::string> list;
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = names.find('\0', at);
        list.push_back(names.substr(at, end - at));
        at = end == std::string::npos ? names.size() : end + 1;
    }
    return list;
}

// The attribute's value, or nothing with errno set (ENODATA: it has none).
std::optional<std::string> AttributeValue(int fd, const std::string& name) {
    std::string value;
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0)
            return std::nullopt;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
}

// Gives the new file every extended attribute of the old one, each with the
// same value, and exactly the old one's ACL: an ACL the new file got from
// its folder's default ACL goes when the old file has none. False where one
// cannot be read or given.
bool CarryAttributes(int fd, int oldFd) {
    bool oldHasAcl = false;
    for (const std::string& name : AttributeNames(oldFd)) {
        const std::optional<std::string> value = AttributeValue(oldFd, name);
        if (!value) {
            if (errno == ENODATA) // removed meanwhile
                continue;
            return false;
        }
        oldHasAcl = oldHasAcl || name == AccessAcl;
        // One the new file already has (a security label its folder gave it)
        // needs no privilege to keep.
        if (AttributeValue(fd, name) == value)
            continue;
        if (::fsetxattr(fd, name.c_str(), value->data(), value->size(), 0) < 0)
            return false;
    }
    if (!oldHasAcl && ::fremovexattr(fd, AccessAcl) < 0 && errno != ENODATA && errno != ENOTSUP &&
        errno != ENOSYS)
        return false;
    return true;
}

// Errors of chown or chmod that say the new file cannot be given this, as
// opposed to failures of the file system.
bool Refused(int error) {
    return error == EPERM || error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

} // namespace

bool CarryOver(int fd, const OldFile& old) {
    struct stat fresh {};
    if (::fstat(fd, &fresh) < 0)
        RaiseErrno(errno);
    // The owner and group stay where the process may give them (as root, or
    // a group it belongs to).
    if ((fresh.st_uid != old.Info.st_uid || fresh.st_gid != old.Info.st_gid) &&
        ::fchown(fd, old.Info.st_uid, old.Info.st_gid) < 0) {
        if (!Refused(errno))
            RaiseErrno(errno);
        return false;
    }
    if (!CarryAttributes(fd, old.Fd))
        return false;
    // A file system that cannot store a mode at all refuses chmod even to the
    // file's owner; its files show the mode it gives them all.
    // The whole mode, setgid and sticky bits too. The system drops setgid
    // where the process is not in the file's group; the new file then differs.
    if (::fchmod(fd, old.Info.st_mode & 07777) < 0 && !Refused(errno))
        RaiseErrno(errno);
    if (::fstat(fd, &fresh) < 0)
        RaiseErrno(errno);
    return (fresh.st_mode & 07777) == (old.Info.st_mode & 07777);
}

} // namespace textfile
