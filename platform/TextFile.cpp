// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "TextFile.h"

#include "Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

[[noreturn]] void RaiseErrno(int error) {
    RaiseInOutError(InOutCodeFromErrno(error));
}

// A name holding a NUL cannot be handed to the system: it would name a
// different file, the one its first part names.
void CheckName(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        RaiseInOutError(InOutCode::InvalidFilename);
}

template <class Call> auto Retrying(Call call) {
    decltype(call()) result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

int OpenAt(int folder, const char* name, int flags, mode_t mode = 0) {
    return Retrying([&] { return ::openat(folder, name, flags | O_CLOEXEC | O_NOCTTY, mode); });
}

int FsyncRetrying(int fd) {
    return Retrying([fd] { return ::fsync(fd); });
}

void LockOrRaise(int fd, int operation) {
    if (::flock(fd, operation | LOCK_NB) < 0)
        RaiseErrno(errno);
}

// ---- Finding the file a name leads to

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

// The longest chain of links followed, as the system itself allows.
constexpr int MaxLinks = 40;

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

void EnterFolder(Place& place, const std::string& folder) {
    if (folder.empty())
        return;
    UniqueFd entered(OpenAt(place.Folder, folder.c_str(), O_PATH | O_DIRECTORY));
    if (!entered.IsOpen())
        RaiseErrno(errno);
    place.FolderFd = std::move(entered);
    place.Folder = place.FolderFd.Get();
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

// Follows the name's links to the entry they lead to, checking each link's
// owner, and tells what stands there. Raises on a link it may not follow and
// on any failure but a missing last entry.
Place Resolve(const std::string& path) {
    CheckName(path);
    if (path.empty())
        RaiseInOutError(InOutCode::FileNotFound);
    Place place;
    auto [folder, name] = Split(path);
    EnterFolder(place, folder);
    place.Name = std::move(name);
    for (int links = 0;; ++links) {
        if (::fstatat(place.Folder, place.Name.c_str(), &place.Info, AT_SYMLINK_NOFOLLOW) < 0) {
            if (errno == ENOENT)
                return place;
            RaiseErrno(errno);
        }
        if (!S_ISLNK(place.Info.st_mode)) {
            place.Exists = true;
            return place;
        }
        if (links == MaxLinks)
            RaiseErrno(ELOOP);
        struct stat folderInfo {};
        if (::fstatat(place.Folder, ".", &folderInfo, 0) < 0)
            RaiseErrno(errno);
        if (place.Info.st_uid != ::geteuid() && place.Info.st_uid != folderInfo.st_uid)
            RaiseInOutError(InOutCode::AccessDenied);
        const std::string target = ReadLink(place.Folder, place.Name, place.Info.st_size);
        if (target.empty())
            RaiseInOutError(InOutCode::FileNotFound);
        auto [targetFolder, targetName] = Split(target);
        EnterFolder(place, targetFolder);
        place.Name = std::move(targetName);
    }
}

// Only a regular file holds a state; anything else is refused before it is
// opened, so that no FIFO, device or socket is ever waited on.
void CheckRegular(const struct stat& info) {
    if (!S_ISREG(info.st_mode))
        RaiseInOutError(InOutCode::AccessDenied);
}

// Opens the regular file at the place. O_NONBLOCK keeps the open itself from
// waiting, should something else have been put there meanwhile, which the
// second look then refuses.
UniqueFd OpenRegular(const Place& place, int flags) {
    UniqueFd file(OpenAt(place.Folder, place.Name.c_str(), flags | O_NONBLOCK | O_NOFOLLOW));
    if (!file.IsOpen())
        return file;
    struct stat info {};
    if (::fstat(file.Get(), &info) < 0)
        RaiseErrno(errno);
    CheckRegular(info);
    return file;
}

// ---- Reading a first line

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

// The first line from the file's current offset. `size` is what the file
// claims to hold, so that the line is allocated once.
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

// ---- Replacing a file

// A named temporary file in a folder that is removed again unless Keep() was
// called.
class TemporaryName {
public:
    explicit TemporaryName(int folder) : folder_(folder) {}
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    ~TemporaryName() {
        if (!name_.empty())
            ::unlinkat(folder_, name_.c_str(), 0);
    }
    void Set(std::string name) { name_ = std::move(name); }
    const std::string& Name() const { return name_; }
    void Keep() { name_.clear(); }

private:
    int folder_;
    std::string name_;
};

std::string RandomSuffix() {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        bits = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^
               static_cast<std::uint64_t>(::getpid()) << 32 ^
               static_cast<std::uint64_t>(now.tv_sec);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

constexpr std::size_t SuffixLength = 16;

std::string TemporaryPrefix(const std::string& name) {
    return "." + name + ".";
}

// Whether an entry's name is one of this file's temporary names.
bool IsTemporaryName(std::string_view entry, const std::string& prefix) {
    if (entry.size() != prefix.size() + SuffixLength || entry.substr(0, prefix.size()) != prefix)
        return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Removes the temporary files that earlier replacements of this file left in
// the folder, each only when its lock can be taken: a replacement still at
// work holds it. This tidies up and never makes the save fail.
void RemoveLeftovers(int folder, const std::string& name) {
    const int listing = OpenAt(folder, ".", O_RDONLY | O_DIRECTORY);
    if (listing < 0)
        return;
    DIR* entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return;
    }
    const std::string prefix = TemporaryPrefix(name);
    while (const dirent* entry = ::readdir(entries)) {
        if (!IsTemporaryName(entry->d_name, prefix))
            continue;
        UniqueFd leftover(OpenAt(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
        if (!leftover.IsOpen())
            leftover = UniqueFd(OpenAt(folder, entry->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK));
        struct stat opened {};
        struct stat named {};
        if (!leftover.IsOpen() || ::fstat(leftover.Get(), &opened) < 0 ||
            !S_ISREG(opened.st_mode) || ::flock(leftover.Get(), LOCK_EX | LOCK_NB) < 0)
            continue;
        // Removed only while the name still stands for the file whose lock is held.
        if (::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(entries);
}

// Takes the folder's lock, waiting a little while another process holds it.
void LockFolder(int folder) {
    timespec pause{0, 1000000};
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (::flock(folder, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno != EWOULDBLOCK && errno != EINTR)
            RaiseErrno(errno);
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long long waited =
            (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (waited >= FolderLockWaitMilliseconds)
            RaiseInOutError(InOutCode::SharingViolation);
        ::nanosleep(&pause, nullptr);
        pause.tv_nsec = std::min(pause.tv_nsec * 2, 20000000L);
    }
}

// An unnamed new file in the folder, or -1 (errno 0) where the file system
// cannot make one.
int CreateUnnamed(int folder) {
    const int fd = OpenAt(folder, ".", O_TMPFILE | O_WRONLY, 0666);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == ENOENT || errno == EINVAL)) {
        errno = 0;
        return -1;
    }
    if (fd < 0)
        RaiseErrno(errno);
    return fd;
}

// A new named file in the folder under an unused temporary name, locked.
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
        if (errno != EEXIST || attempt == 100)
            RaiseErrno(errno);
    }
}

// Gives an unnamed file a temporary name in the folder. Returns false where
// the system allows neither way of naming it.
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

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = Retrying([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (written < 0)
            RaiseErrno(errno);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Gives the new file the old one's owner, group and permission bits, writes
// the bytes and flushes them to disk.
void FillNewFile(int fd, const struct stat* old, std::string_view bytes) {
    if (old != nullptr) {
        struct stat fresh {};
        if (::fstat(fd, &fresh) < 0)
            RaiseErrno(errno);
        // Keeps the owner and group where the process may (as root, or a group
        // it belongs to); otherwise the new file is the writer's own.
        if (fresh.st_uid != old->st_uid || fresh.st_gid != old->st_gid) {
            if (::fchown(fd, old->st_uid, old->st_gid) < 0 &&
                ::fchown(fd, static_cast<uid_t>(-1), old->st_gid) < 0) {
                // Neither could be kept: the file stays the writer's own.
            }
        }
        if (::fchmod(fd, old->st_mode & 0777) < 0)
            RaiseErrno(errno);
    }
    WriteAll(fd, bytes);
    if (FsyncRetrying(fd) < 0)
        RaiseErrno(errno);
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

std::string ReadFirstLine(const std::string& path) {
    const Place place = Resolve(path);
    if (!place.Exists)
        RaiseInOutError(InOutCode::FileNotFound);
    CheckRegular(place.Info);
    UniqueFd file = OpenRegular(place, O_RDONLY);
    if (!file.IsOpen())
        RaiseErrno(errno);
    LockOrRaise(file.Get(), LOCK_SH);
    return ReadLineFrom(file.Get(), place.Info.st_size);
}

void ReplaceFileContents(const std::string& path, const ContentsFromCurrentLine& contents) {
    Place place = Resolve(path);

    // The folder that is to hold the new file. It is opened for reading so
    // that it can be locked, listed and flushed; a folder that may be written
    // but not read is used without these.
    UniqueFd folder(OpenAt(place.Folder, ".", O_RDONLY | O_DIRECTORY));
    bool folderReadable = folder.IsOpen();
    if (!folderReadable) {
        if (errno != EACCES)
            RaiseErrno(errno);
        folder = UniqueFd(OpenAt(place.Folder, ".", O_PATH | O_DIRECTORY));
        if (!folder.IsOpen())
            RaiseErrno(errno);
    }
    const int dir = folder.Get();
    // Every replacement takes the folder's lock before it reads the current
    // line and keeps it until the new file has its name, so that two saves of
    // the same file never both start from the same old line.
    if (folderReadable)
        LockFolder(dir);

    // What stands there now, under the lock.
    place.Exists = ::fstatat(dir, place.Name.c_str(), &place.Info, AT_SYMLINK_NOFOLLOW) == 0;
    if (!place.Exists && errno != ENOENT)
        RaiseErrno(errno);
    place.Folder = dir;

    // The existing file must be writable as it stands: this is what refuses a
    // read-only file or a folder of that name, which a rename alone would not.
    // Its lock keeps other writers (and readers) out until the new file is in.
    UniqueFd old;
    bool oldReadable = false;
    if (place.Exists) {
        CheckRegular(place.Info);
        if ((place.Info.st_mode & 0222) == 0)
            RaiseInOutError(InOutCode::AccessDenied);
        old = OpenRegular(place, O_RDWR);
        oldReadable = old.IsOpen();
        if (!oldReadable && errno == EACCES)
            old = OpenRegular(place, O_WRONLY);
        if (!old.IsOpen()) {
            if (errno != ENOENT)
                RaiseErrno(errno);
            place.Exists = false; // removed meanwhile by something that ignores the lock
        } else {
            LockOrRaise(old.Get(), LOCK_EX);
            if (::fstat(old.Get(), &place.Info) < 0)
                RaiseErrno(errno);
        }
    }

    std::optional<std::string> currentLine;
    if (oldReadable) {
        try {
            currentLine = ReadLineFrom(old.Get(), place.Info.st_size);
        } catch (const EInOutError&) {
            currentLine.reset();
        }
    }
    const std::string bytes = contents(currentLine);

    if (folderReadable)
        RemoveLeftovers(dir, place.Name);

    const struct stat* oldInfo = place.Exists ? &place.Info : nullptr;
    TemporaryName temporary(dir);
    UniqueFd fresh(CreateUnnamed(dir));
    if (fresh.IsOpen()) {
        FillNewFile(fresh.Get(), oldInfo, bytes);
        // Locked before it has a name, so that no other save takes it for a
        // leftover.
        LockOrRaise(fresh.Get(), LOCK_EX);
        if (!NameUnnamed(fresh.Get(), dir, place.Name, temporary))
            fresh = UniqueFd();
    }
    if (!fresh.IsOpen()) {
        fresh = UniqueFd(CreateNamed(dir, place.Name, temporary));
        FillNewFile(fresh.Get(), oldInfo, bytes);
    }

    if (Retrying(
            [&] { return ::renameat(dir, temporary.Name().c_str(), dir, place.Name.c_str()); }) < 0)
        RaiseErrno(errno);
    temporary.Keep();
    // The bytes are on disk already; closing can tell nothing new.
    fresh = UniqueFd();

    // A file system that cannot flush a folder (EINVAL) keeps its renames in
    // its own way; any other failure means the rename may not be on disk.
    if (folderReadable && FsyncRetrying(dir) < 0 && errno != EINVAL)
        RaiseErrno(errno);
}

void ReplaceFileContents(const std::string& path, std::string_view bytes) {
    ReplaceFileContents(path,
                        [bytes](const std::optional<std::string>&) { return std::string(bytes); });
}

bool PathExists(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0)
        return true;
    return errno != ENOENT && errno != ENOTDIR;
}
