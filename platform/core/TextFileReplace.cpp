// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Replacing a file's contents: the order of the steps, under the folder's
// lock; the new file, unnamed while it is written where the file system
// allows, else under a temporary name; the temporary files that killed
// replacements left behind; and the rewrite in place where a new file cannot
// be what the old one is.
#include "Exceptions.h"
#include "TextFile.h"
#include "TextFileInternal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using namespace textfile;

namespace {

// ---- The new file of a replacement: unnamed while it is written where the file
// system allows, else under a temporary name; its bytes and their flush.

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

// An unnamed new file in the folder, or -1: with errno 0 where the file
// system cannot make one, with EACCES or EPERM where the folder takes no new
// file from this process.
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

// A new named file in the folder under an unused temporary name, locked; or
// -1, with EACCES or EPERM, where the folder takes no new file. It is made
// with no access for group and others: while its name can be opened, it
// gives no one more than the old file did (FillNewFile gives it its mode
// once its bytes are in).
int CreateNamed(int folder, const std::string& name, TemporaryName& temporary) {
    for (int attempt = 0;; ++attempt) {
        std::string candidate = TemporaryPrefix(name) + RandomSuffix();
        const int fd = OpenAt(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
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

// The process's umask, as the system reports it; where it does not, read by
// setting it and putting it back at once.
mode_t CurrentUmask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr)
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask & 0777);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Writes the bytes to the new file, then gives it what it carries over from
// the old one (`old`), or, for a file created anew under a temporary name
// (`named`), the mode 0666 less the umask; then flushes it to disk. Its mode
// comes after its bytes, so that a write can clear no bit of it and a named
// file gives no one access while it is written. False where the new file
// cannot carry over all of the old one's.
bool FillNewFile(int fd, const OldFile* old, bool named, std::string_view bytes) {
    WriteAll(fd, bytes);
    if (old != nullptr) {
        if (!CarryOver(fd, *old))
            return false;
    } else if (named && ::fchmod(fd, 0666 & ~CurrentUmask()) < 0 && errno != EPERM &&
               errno != ENOSYS && errno != EOPNOTSUPP) {
        RaiseErrno(errno);
    }
    if (FsyncRetrying(fd) < 0)
        RaiseErrno(errno);
    return true;
}

// The new file of a replacement, filled, flushed, locked and under a
// temporary name in the folder, ready to be renamed over the old one. Where
// the old file exists and the new one cannot be what it is (CarryOver), or
// the folder takes no new file, nothing is left in the folder and the
// descriptor is closed: the old file is then to be rewritten in place.
UniqueFd MakeNewFile(int folder, const std::string& name, const OldFile* old,
                     std::string_view bytes, TemporaryName& temporary) {
    UniqueFd fresh(CreateUnnamed(folder));
    int refusal = fresh.IsOpen() ? 0 : errno;
    if (fresh.IsOpen()) {
        if (!FillNewFile(fresh.Get(), old, false, bytes))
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
            if (FillNewFile(fresh.Get(), old, true, bytes))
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

// ---- The temporary files that killed replacements left behind.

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

// ---- Rewriting a file in place, where a new file could not be what it is: the
// file keeps its owner, group, mode, access control list and attributes, as
// it keeps its inode.

// Writes the bytes at the offset in as many writes as it takes; returns 0,
// or the errno value of the write that failed. `done` counts the bytes
// written so far.
int WriteAllAt(int fd, std::string_view bytes, off_t at, std::size_t& done) {
    done = 0;
    while (done < bytes.size()) {
        const ssize_t written = Retrying([&] {
            return ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                            at + static_cast<off_t>(done));
        });
        if (written < 0)
            return errno;
        if (written == 0)
            return ENOSPC; // a write that moves nothing and says nothing
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

// The old bytes from the file's start that a write of `count` bytes covers,
// or nullopt where the file cannot be read (opened for writing only).
std::optional<std::string> CoveredBytes(int fd, off_t size, std::size_t count) {
    std::string saved(std::min(static_cast<std::size_t>(size), count), '\0');
    std::size_t got = 0;
    while (got < saved.size()) {
        const ssize_t read = Retrying([&] {
            return ::pread(fd, saved.data() + got, saved.size() - got, static_cast<off_t>(got));
        });
        if (read < 0 && errno == EBADF)
            return std::nullopt;
        if (read < 0)
            RaiseErrno(errno);
        if (read == 0)
            break; // cut meanwhile by something that ignores the lock
        got += static_cast<std::size_t>(read);
    }
    saved.resize(got);
    return saved;
}

// Rewrites the old file itself with the bytes, from its start, and cuts it
// to their length; the caller flushes it. Only a file with exactly one link
// is rewritten; another gives code 5 and is left as it is.
// The file never passes through an empty one, and after every whole write
// its first line is the old text or the new one:
// - room for the text and one byte more is reserved first, where the file
//   system can reserve, so that a full disk fails before anything changes;
// - a text shorter than the file goes in one write followed by a line break
//   ("99" over "1234" passes through "99\n4", whose first line is already
//   the new text), and only then is the file cut to the text's length;
// - a text at least as long as the file goes in one write, which leaves
//   nothing to cut;
// - a write or a cut that fails puts back the old bytes it covered, read
//   before the write, and the old length, and raises the error.
// What remains possible: a repair that itself fails, a kill between a short
// write and the write of its rest or its repair, a kill inside one write
// longer than a page, and a file this process may write but not read, whose
// old bytes cannot be kept for a repair.
void RewriteInPlace(const OldFile& old, std::string_view bytes) {
    const int fd = old.Fd;
    // The count of links as it stands now, just before the write: a link
    // made since the file was opened would see the rewrite too.
    struct stat now {};
    if (::fstat(fd, &now) < 0)
        RaiseErrno(errno);
    if (now.st_nlink != 1)
        RaiseInOutError(InOutCode::AccessDenied);
    const auto length = static_cast<off_t>(bytes.size());
    const bool covers = length >= now.st_size;
    std::string written(bytes);
    if (!covers)
        written += '\n';
    const int reserved = Retrying([&] {
        return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(written.size()));
    });
    // A file system that cannot reserve says so (EOPNOTSUPP, or EINVAL for
    // this way of reserving); any other failure, a full disk above all,
    // comes before anything has changed.
    if (reserved < 0 && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
        RaiseErrno(errno);
    const std::optional<std::string> saved = CoveredBytes(fd, now.st_size, written.size());

    std::size_t done = 0;
    int error = WriteAllAt(fd, written, 0, done);
    if (error == 0 && !covers && Retrying([&] { return ::ftruncate(fd, length); }) < 0)
        error = errno;
    if (error == 0)
        return;
    if (saved && done > 0) {
        // The old bytes back, then the old length; where this fails too, the
        // first error is the one raised.
        std::size_t repaired = 0;
        if (WriteAllAt(fd, *saved, 0, repaired) == 0)
            (void)Retrying([&] { return ::ftruncate(fd, now.st_size); });
    }
    RaiseErrno(error);
}

// ---- Replacing a file's contents: the order of the steps, under the folder's lock.

// Replaces the file with what `contents` gives for its first line, or, when
// `contents` is null, with `fixed` without reading the file.
void Replace(const std::string& path, const ContentsFromCurrentLine* contents,
             std::string_view fixed, const std::function<void()>& replaced) {
    const LockDeadline deadline;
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
        WaitForLock(dir, LOCK_EX, deadline);

    // What stands there now, under the lock. The existing file must be
    // writable as it stands: this is what refuses a read-only file or a
    // folder of that name, which a rename alone would not. Its lock keeps
    // other writers (and readers) out until the new file is in. Once it is
    // held, the name must still lead to the locked file: another save that
    // took no folder lock (a folder that may not be read) may have replaced
    // it meanwhile, and then the file that now has the name is opened again.
    place.Folder = dir;
    UniqueFd old;
    for (;;) {
        place.Exists = ::fstatat(dir, place.Name.c_str(), &place.Info, AT_SYMLINK_NOFOLLOW) == 0;
        if (!place.Exists && errno != ENOENT)
            RaiseErrno(errno);
        if (!place.Exists)
            break;
        CheckRegular(place.Info);
        if ((place.Info.st_mode & 0222) == 0)
            RaiseInOutError(InOutCode::AccessDenied);
        old = OpenRegular(place, O_RDWR, deadline);
        // Only a replacement that needs no line writes a file it may not read.
        if (!old.IsOpen() && errno == EACCES && contents == nullptr)
            old = OpenRegular(place, O_WRONLY, deadline);
        if (!old.IsOpen()) {
            if (errno != ENOENT)
                RaiseErrno(errno);
            place.Exists = false; // removed meanwhile by something that ignores the lock
            break;
        }
        WaitForLock(old.Get(), LOCK_EX, deadline);
        if (::fstat(old.Get(), &place.Info) < 0)
            RaiseErrno(errno);
        struct stat named {};
        const int looked = ::fstatat(dir, place.Name.c_str(), &named, AT_SYMLINK_NOFOLLOW);
        if (looked == 0 && named.st_dev == place.Info.st_dev && named.st_ino == place.Info.st_ino)
            break;
        if (looked < 0 && errno != ENOENT)
            RaiseErrno(errno);
        old = UniqueFd();
        if (deadline.Remaining() == 0)
            RaiseInOutError(InOutCode::SharingViolation);
    }

    std::string bytes(fixed);
    if (contents != nullptr) {
        std::optional<std::string> currentLine;
        if (old.IsOpen())
            currentLine = ReadLineFrom(old.Get(), place.Info.st_size);
        std::optional<std::string> wanted = (*contents)(currentLine);
        if (!wanted)
            return;
        bytes = std::move(*wanted);
    }

    if (folderReadable)
        RemoveLeftovers(dir, place.Name);

    const OldFile oldFile{old.Get(), place.Info};
    TemporaryName temporary(dir);
    UniqueFd fresh =
        MakeNewFile(dir, place.Name, place.Exists ? &oldFile : nullptr, bytes, temporary);
    if (!fresh.IsOpen()) {
        // A new file could not be what the old one is, or could not be made:
        // the old file takes the bytes itself. Once they are in, the file
        // holds the new text, whether or not its flush then fails.
        RewriteInPlace(oldFile, bytes);
        if (replaced)
            replaced();
        if (FsyncRetrying(old.Get()) < 0)
            RaiseErrno(errno);
        return;
    }

    if (Retrying(
            [&] { return ::renameat(dir, temporary.Name().c_str(), dir, place.Name.c_str()); }) < 0)
        RaiseErrno(errno);
    temporary.Keep();
    // The new file has its name. Its bytes are on disk already, so closing
    // can tell nothing new; the old file and the folder are let go at once,
    // so that other games need not wait for the folder's flush.
    fresh = UniqueFd();
    old = UniqueFd();
    if (folderReadable)
        ::flock(dir, LOCK_UN);
    if (replaced)
        replaced();

    // A file system that cannot flush a folder (EINVAL) keeps its renames in
    // its own way; any other failure means the rename may not be on disk.
    if (folderReadable && FsyncRetrying(dir) < 0 && errno != EINVAL)
        RaiseErrno(errno);
}

} // namespace

void ReplaceFileContents(const std::string& path, const ContentsFromCurrentLine& contents,
                         const std::function<void()>& replaced) {
    Replace(path, &contents, {}, replaced);
}

void ReplaceFileContents(const std::string& path, std::string_view bytes) {
    Replace(path, nullptr, bytes, nullptr);
}
