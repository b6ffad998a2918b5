// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// What the pieces of the text-file code share: descriptors and system calls,
// the place a name leads to, the locks, reading a line from a descriptor,
// and the new file of a replacement or the rewrite in place. Only the
// TextFile*.cpp files include this header; everything else uses TextFile.h.
#pragma once

#include "TextFile.h"

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace textfile {

// ---- Descriptors and system calls (RaiseErrno in TextFileErrors.cpp)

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

// ---- Finding the file a name leads to (TextFileLookup.cpp)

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

// Opens the regular file at the place. O_NONBLOCK keeps the open itself from
// waiting, should something else have been put there meanwhile, which the
// second look then refuses. A failed open gives a closed descriptor, with
// errno set.
UniqueFd OpenRegular(const Place& place, int flags);

// ---- Reading a first line (TextFileFirstLine.cpp)

// The first line from the file's current offset. `size` is what the file
// claims to hold, so that the line is allocated once.
std::string ReadLineFrom(int fd, off_t size);

// ---- The locks (TextFileLocks.cpp)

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

// Takes an flock without waiting; another process's lock gives code 32.
void LockOrRaise(int fd, int operation);

// Takes an flock, waiting while another process holds a lock that excludes
// it, until the deadline; a lock still held then gives code 32.
void WaitForLock(int fd, int operation, const LockDeadline& deadline);

// ---- The new file of a replacement (TextFileNewFile.cpp)

// A named temporary file in a folder that is removed again unless Keep() was
// called.
class TemporaryName {
public:
    explicit TemporaryName(int folder) : folder_(folder) {}
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    ~TemporaryName() { Remove(); }
    void Set(std::string name) { name_ = std::move(name); }
    const std::string& Name() const { return name_; }
    void Keep() { name_.clear(); }
    void Remove() {
        if (!name_.empty())
            ::unlinkat(folder_, name_.c_str(), 0);
        name_.clear();
    }

private:
    int folder_;
    std::string name_;
};

// A temporary name is TemporaryPrefix(name) and SuffixLength hexadecimal
// digits.
constexpr std::size_t SuffixLength = 16;
std::string TemporaryPrefix(const std::string& name);
std::string RandomSuffix();

// The old file of a replacement: its descriptor, open for writing without
// following links and locked, and what fstat told of it.
struct OldFile {
    int Fd;
    const struct stat& Info;
};

// An unnamed new file in the folder, or -1: with errno 0 where the file
// system cannot make one, with EACCES or EPERM where the folder takes no new
// file from this process.
int CreateUnnamed(int folder);

// A new named file in the folder under an unused temporary name, locked; or
// -1, with EACCES or EPERM, where the folder takes no new file.
int CreateNamed(int folder, const std::string& name, TemporaryName& temporary);

// Gives an unnamed file a temporary name in the folder. Returns false where
// the system allows neither way of naming it.
bool NameUnnamed(int fd, int folder, const std::string& name, TemporaryName& temporary);

// Gives the new file what it carries over from the old one (`old`, or
// nullptr for a file created anew), writes the bytes and flushes them to
// disk. False, before any byte is written, where the new file cannot carry
// over all of it.
bool FillNewFile(int fd, const OldFile* old, std::string_view bytes);

// The new file of a replacement, filled, flushed, locked and under a
// temporary name in the folder, ready to be renamed over the old one. Where
// the old file exists and the new one cannot be what it is (CarryOver), or
// the folder takes no new file, nothing is left in the folder and the
// descriptor is closed: the old file is then to be rewritten in place.
UniqueFd MakeNewFile(int folder, const std::string& name, const OldFile* old,
                     std::string_view bytes, TemporaryName& temporary);

// ---- What the new file carries over (TextFileCarryOver.cpp)

// Gives the new file the old one's owner and group, every extended attribute
// it has with the same value, exactly its access control list (none when it
// has none, whatever the folder's default ACL gave the new file), and its
// permission bits. False where the new file cannot be given one of them or
// an attribute of the old one cannot be read; a file system that cannot
// store a mode at all (chmod refused to the owner) is no failure when the new
// file shows the old one's mode anyway.
bool CarryOver(int fd, const OldFile& old);

// ---- Rewriting in place (TextFileInPlace.cpp)

// Rewrites the old file itself with the bytes, from its start, and cuts it
// to their length; the caller flushes it. Only a file with exactly one link
// is rewritten; another gives code 5 and is left as it is. A failure or a
// kill at any moment leaves the old text, the new text or an empty file,
// never a mix: a text at least as long as the old one goes in one write
// before the cut, a shorter one after a cut to nothing.
void RewriteInPlace(const OldFile& old, std::string_view bytes);

// ---- Leftovers (TextFileLeftovers.cpp)

// Removes the temporary files that earlier replacements of this file left in
// the folder, each only when its lock can be taken: a replacement still at
// work holds it. This tidies up and never makes the save fail.
void RemoveLeftovers(int folder, const std::string& name);

} // namespace textfile
