// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The new file of a replacement: unnamed while it is written where the file
// system allows, else under a temporary name; its bytes and their flush.
#include "TextFile.h"
#include "TextFileInternal.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

namespace textfile {
namespace {

// Errors that say the folder takes no new file from this process, where the
// old file may still be written.
bool FolderRefuses(int error) {
    return error == EACCES || error == EPERM;
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = Retrying([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (written < 0)
            RaiseErrno(errno);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

std::string RandomSuffix() {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        bits = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^
               static_cast<std::uint64_t>(::getpid()) << 32 ^
               static_cast<std::uint64_t>(now.tv_sec);
    }
    char text[SuffixLength + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

std::string TemporaryPrefix(const std::string& name) {
    return "." + name + ".";
}

int CreateUnnamed(int folder) {
    const int fd = OpenAt(folder, ".", O_TMPFILE | O_WRONLY, 0666);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == ENOENT || errno == EINVAL)) {
        errno = 0;
        return -1;
    }
    if (fd < 0 && !FolderRefuses(errno))
        RaiseErrno(errno);
    return fd;
}

int CreateNamed(int folder, const std::string& name, TemporaryName& temporary) {
    for (int attempt = 0;; ++attempt) {
        std::string candidate = TemporaryPrefix(name) + RandomSuffix();
        const int fd = OpenAt(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            temporary.Set(std::move(candidate));
            if (::flock(fd, LOCK_EX | LOCK_NB) < 0) {
                const int error = errno;
                ::close(fd);
                RaiseErrno(error);
            }
            return fd;
        }
        if (FolderRefuses(errno))
            return -1;
        if (errno != EEXIST || attempt == 100)
            RaiseErrno(errno);
    }
}

bool NameUnnamed(int fd, int folder, const std::string& name, TemporaryName& temporary) {
    const std::string handle = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0;; ++attempt) {
        std::string candidate = TemporaryPrefix(name) + RandomSuffix();
        int result =
            ::linkat(AT_FDCWD, handle.c_str(), folder, candidate.c_str(), AT_SYMLINK_FOLLOW);
        if (result < 0 && errno == ENOENT) // no /proc: this way needs a privilege
            result = ::linkat(fd, "", folder, candidate.c_str(), AT_EMPTY_PATH);
        if (result == 0) {
            temporary.Set(std::move(candidate));
            return true;
        }
        if (errno == ENOENT || errno == EPERM || errno == EINVAL)
            return false;
        if (errno != EEXIST || attempt == 100)
            RaiseErrno(errno);
    }
}

bool FillNewFile(int fd, const OldFile* old, std::string_view bytes) {
    if (old != nullptr && !CarryOver(fd, *old))
        return false;
    WriteAll(fd, bytes);
    if (FsyncRetrying(fd) < 0)
        RaiseErrno(errno);
    return true;
}

UniqueFd MakeNewFile(int folder, const std::string& name, const OldFile* old,
                     std::string_view bytes, TemporaryName& temporary) {
    UniqueFd fresh(CreateUnnamed(folder));
    int refusal = fresh.IsOpen() ? 0 : errno;
    if (fresh.IsOpen()) {
        if (!FillNewFile(fresh.Get(), old, bytes))
            return UniqueFd();
        // Locked before it has a name, so that no other save takes it for a
        // leftover.
        LockOrRaise(fresh.Get(), LOCK_EX);
        if (NameUnnamed(fresh.Get(), folder, name, temporary))
            return fresh;
        fresh = UniqueFd();
    }
    if (refusal == 0) {
        fresh = UniqueFd(CreateNamed(folder, name, temporary));
        if (fresh.IsOpen()) {
            if (FillNewFile(fresh.Get(), old, bytes))
                return fresh;
            temporary.Remove();
            return UniqueFd();
        }
        refusal = errno;
    }
    // The folder takes no new file: only an existing file can still be saved.
    if (old == nullptr)
        RaiseErrno(refusal);
    return UniqueFd();
}

} // namespace textfile
