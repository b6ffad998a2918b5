// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Reading: the error table's messages and errno mappings and raising its
// errors; finding the file a name leads to; reading its first line; and the
// advisory locks that reads and replacements take.
#include "Exceptions.h"
#include "TextFile.h"
#include "TextFileInternal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// ---- The error table's messages and errno mappings, and raising its errors.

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

// ---- Finding the file a name leads to: its links and their owners, and the
// check that it is a regular file.

namespace textfile {
namespace {

// The longest chain of links followed, as the system itself allows.
constexpr int MaxLinks = 40;

// A name holding a NUL cannot be handed to the system: it would name a
// different file, the one its first part names.
void CheckName(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        RaiseInOutError(InOutCode::InvalidFilename);
}

// Splits a path into its folder part ("" for a bare name, "/" for the root)
// and its last part; a last part that names a folder ("", ".", "..") is
// looked at as the folder's own entry ".".
std::pair<std::string, std::string> Split(const std::string& path) {
    const auto slash = path.rfind('/');
    std::string folder;
    std::string name = path;
    if (slash != std::string::npos) {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
    if (name.empty() || name == "..") {
        folder = folder.empty() ? name : folder + "/" + name;
        name = '.'; // a character, not a C string: GCC 12 warns of overlap (-Wrestrict)
    }
    if (folder.empty() && name == ".")
        folder = '.';
    return {folder, name};
}

std::string ReadLink(int folder, const std::string& name, off_t sizeHint) {
    std::string target(static_cast<std::size_t>(std::max<off_t>(sizeHint, 63)) + 1, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (length < 0)
            RaiseErrno(errno);
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// A link that someone else made could aim this process at any file it may
// write: only its own links and root's are followed.
void CheckLinkOwner(const struct stat& link) {
    if (link.st_uid != ::geteuid() && link.st_uid != 0)
        RaiseInOutError(InOutCode::AccessDenied);
}

// The parts of a path between its slashes, last first, so that the next
// part to take is at the back; empty parts and "." are left out.
void PushParts(std::vector<std::string>& parts, const std::string& path) {
    std::size_t end = path.size();
    while (end > 0) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
        std::string part = path.substr(begin, end - begin);
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        if (slash == std::string::npos)
            break;
        end = slash;
    }
}

// Enters the folder that the path names, from the place's folder, one part at
// a time: each part is opened without following a link, and a link met on
// the way is followed only when CheckLinkOwner allows it, its target's parts
// taking its place. `links` counts the links followed by the whole lookup.
void EnterFolder(Place& place, const std::string& folder, int& links) {
    if (folder.empty())
        return;
    std::vector<std::string> parts;
    PushParts(parts, folder);
    if (folder.front() == '/')
        parts.emplace_back("/");
    while (!parts.empty()) {
        const std::string part = std::move(parts.back());
        parts.pop_back();
        UniqueFd entry(OpenAt(place.Folder, part.c_str(), O_PATH | O_NOFOLLOW));
        if (!entry.IsOpen())
            RaiseErrno(errno);
        struct stat info {};
        if (::fstat(entry.Get(), &info) < 0)
            RaiseErrno(errno);
        if (S_ISDIR(info.st_mode)) {
            place.FolderFd = std::move(entry);
            place.Folder = place.FolderFd.Get();
            continue;
        }
        if (!S_ISLNK(info.st_mode))
            RaiseErrno(ENOTDIR);
        if (++links > MaxLinks)
            RaiseErrno(ELOOP);
        CheckLinkOwner(info);
        // The link itself, through its own descriptor: what was checked is
        // what is read.
        const std::string target = ReadLink(entry.Get(), "", info.st_size);
        if (target.empty())
            RaiseInOutError(InOutCode::FileNotFound);
        PushParts(parts, target);
        if (target.front() == '/')
            parts.emplace_back("/");
    }
}

} // namespace

Place Resolve(const std::string& path) {
    CheckName(path);
    if (path.empty())
        RaiseInOutError(InOutCode::FileNotFound);
    Place place;
    auto [folder, name] = Split(path);
    int links = 0;
    EnterFolder(place, folder, links);
    place.Name = std::move(name);
    for (;;) {
        // The entry itself, not what it leads to: a link is read through the
        // descriptor whose owner was checked.
        UniqueFd entry(OpenAt(place.Folder, place.Name.c_str(), O_PATH | O_NOFOLLOW));
        if (!entry.IsOpen()) {
            if (errno == ENOENT)
                return place;
            RaiseErrno(errno);
        }
        if (::fstat(entry.Get(), &place.Info) < 0)
            RaiseErrno(errno);
        if (!S_ISLNK(place.Info.st_mode)) {
            place.Exists = true;
            return place;
        }
        if (++links > MaxLinks)
            RaiseErrno(ELOOP);
        CheckLinkOwner(place.Info);
        const std::string target = ReadLink(entry.Get(), "", place.Info.st_size);
        if (target.empty())
            RaiseInOutError(InOutCode::FileNotFound);
        auto [targetFolder, targetName] = Split(target);
        EnterFolder(place, targetFolder, links);
        place.Name = std::move(targetName);
    }
}

void CheckRegular(const struct stat& info) {
    if (!S_ISREG(info.st_mode))
        RaiseInOutError(InOutCode::AccessDenied);
}

UniqueFd OpenRegular(const Place& place, int flags, const LockDeadline& deadline) {
    UniqueFd file;
    // EWOULDBLOCK: another process holds a lease that this open breaks; it
    // is asked to let go, and waited for like a lock.
    for (Pause pause; !file.IsOpen(); pause.Take(deadline)) {
        file = UniqueFd(OpenAt(place.Folder, place.Name.c_str(), flags | O_NONBLOCK | O_NOFOLLOW));
        if (!file.IsOpen() && (errno != EWOULDBLOCK || deadline.Remaining() == 0))
            return file;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) < 0)
        RaiseErrno(errno);
    CheckRegular(info);
    return file;
}

} // namespace textfile

bool PathExists(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0)
        return true;
    return errno != ENOENT && errno != ENOTDIR;
}

// ---- Reading a file's first line, within FirstLineLimit.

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
    UniqueFd file = OpenRegular(place, O_RDONLY, deadline);
    if (!file.IsOpen())
        RaiseErrno(errno);
    WaitForLock(file.Get(), LOCK_SH, deadline);
    return ReadLineFrom(file.Get(), place.Info.st_size);
}

// ---- The advisory locks on state files and their folders.

namespace textfile {

void LockOrRaise(int fd, int operation) {
    if (::flock(fd, operation | LOCK_NB) < 0)
        RaiseErrno(errno);
}

namespace {

long long NowMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

LockDeadline::LockDeadline() : end_(NowMilliseconds() + LockWaitMilliseconds) {}

long long LockDeadline::Remaining() const {
    return std::max(0LL, end_ - NowMilliseconds());
}

void Pause::Take(const LockDeadline& deadline) {
    const long long nap = std::min(next_, deadline.Remaining());
    const timespec wait{static_cast<time_t>(nap / 1000), static_cast<long>(nap % 1000) * 1000000L};
    ::nanosleep(&wait, nullptr);
    next_ = std::min(next_ * 2, 10LL);
}

// Another process's lock is looked at again after a pause that grows from
// 1 ms to 10 ms, and once more at the deadline.
void WaitForLock(int fd, int operation, const LockDeadline& deadline) {
    for (Pause pause;; pause.Take(deadline)) {
        int result;
        do
            result = ::flock(fd, operation | LOCK_NB);
        while (result < 0 && errno == EINTR);
        if (result == 0)
            return;
        if (errno != EWOULDBLOCK)
            RaiseErrno(errno);
        if (deadline.Remaining() == 0)
            RaiseInOutError(InOutCode::SharingViolation);
    }
}

} // namespace textfile
