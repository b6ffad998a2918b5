// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// What the three files of the text-file code share: descriptors and system
// calls, the place a name leads to, reading a line from a descriptor and the
// locks (TextFileRead.cpp, used by the replacement too), and the old file of
// a replacement with what a new file carries over from it
// (TextFileCarryOver.cpp, used by TextFileReplace.cpp). Only those files
// include this header; everything else uses TextFile.h.
#pragma once

#include "TextFile.h"

#include <cerrno>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace textfile {

// ---- Descriptors and system calls (RaiseErrno in TextFileRead.cpp)

// An open file descriptor, closed when the holder goes out of scope (so also
// while an exception unwinds, before any handler sees it).
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~UniqueFd() { Reset(); }
    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

private:
    void Reset() {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }
    int fd_;
};

// Raises EInOutError with the code that the errno value gives.
[[noreturn]] void RaiseErrno(int error);

template <class Call> auto Retrying(Call call) {
    decltype(call()) result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

inline int OpenAt(int folder, const char* name, int flags, mode_t mode = 0) {
    return Retrying([&] { return ::openat(folder, name, flags | O_CLOEXEC | O_NOCTTY, mode); });
}

inline int FsyncRetrying(int fd) {
    return Retrying([fd] { return ::fsync(fd); });
}

// ---- Finding the file a name leads to (TextFileRead.cpp)

// Where a name leads once its links are followed: the entry `Name` in the
// folder `Folder` (AT_FDCWD or an open folder), what stands there, if
// anything, and the folder's descriptor when one had to be opened.
struct Place {
    UniqueFd FolderFd;
    int Folder = AT_FDCWD;
    std::string Name;
    bool Exists = false;
    struct stat Info {};
};

// Follows the name's links to the entry they lead to, checking each link's
// owner, and tells what stands there. Raises on a link it may not follow and
// on any failure but a missing last entry.
Place Resolve(const std::string& path);

// Only a regular file holds a state; anything else is refused before it is
// opened, so that no FIFO, device or socket is ever waited on.
void CheckRegular(const struct stat& info);

class LockDeadline;

// Opens the regular file at the place. O_NONBLOCK keeps the open itself from
// waiting, should something else have been put there meanwhile, which the
// second look then refuses. A lease that another process holds on the file
// is waited for until the deadline, as a lock is. A failed open gives a
// closed descriptor, with errno set (EWOULDBLOCK: a lease still held).
UniqueFd OpenRegular(const Place& place, int flags, const LockDeadline& deadline);

// ---- Reading a first line (TextFileRead.cpp)

// The first line from the file's current offset. `size` is what the file
// claims to hold, so that the line is allocated once.
std::string ReadLineFrom(int fd, off_t size);

// ---- The locks (TextFileRead.cpp)

// The moment by which every lock that one read or one replacement takes must
// be had: LockWaitMilliseconds after the call began.
class LockDeadline {
public:
    LockDeadline();
    // Milliseconds left until the deadline, 0 once it has passed.
    long long Remaining() const;

private:
    long long end_; // on the monotonic clock, in milliseconds
};

// The pauses between looks at what another process holds: from 1 ms, growing
// to 10 ms, and never past the deadline.
class Pause {
public:
    void Take(const LockDeadline& deadline);

private:
    long long next_ = 1;
};

// Takes an flock without waiting; another process's lock gives code 32.
void LockOrRaise(int fd, int operation);

// Takes an flock, waiting while another process holds a lock that excludes
// it, until the deadline; a lock still held then gives code 32.
void WaitForLock(int fd, int operation, const LockDeadline& deadline);

// ---- What the new file carries over (TextFileCarryOver.cpp)

// The old file of a replacement: its descriptor, open for writing without
// following links and locked, and what fstat told of it.
struct OldFile {
    int Fd;
    const struct stat& Info;
};

// Gives the new file the old one's owner and group, every extended attribute
// it has with the same value, exactly its access control list (none when it
// has none, whatever the folder's default ACL gave the new file), and its
// permission bits. False where the new file cannot be given one of them or
// an attribute of the old one cannot be read; a file system that cannot
// store a mode at all (chmod refused to the owner) is no failure when the new
// file shows the old one's mode anyway.
bool CarryOver(int fd, const OldFile& old);

} // namespace textfile
