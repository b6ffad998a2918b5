#include "TextFile.h"

#include "Exceptions.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// An open file descriptor, closed when the holder goes out of scope (so also
// while an exception unwinds, before any handler sees it).
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // Closes now and reports the result; errno tells why on -1.
    int Close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

// A temporary file that is removed again unless Keep() was called.
class TemporaryName {
public:
    TemporaryName() = default;
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    ~TemporaryName() {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    void Set(std::string path) { path_ = std::move(path); }
    const std::string& Path() const { return path_; }
    void Keep() { path_.clear(); }

private:
    std::string path_;
};

[[noreturn]] void RaiseErrno(int error) {
    RaiseInOutError(InOutCodeFromErrno(error));
}

// A name holding a NUL cannot be handed to the system: it would name a
// different file, the one its first part names.
void CheckName(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        RaiseInOutError(InOutInvalidFilename);
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do
        fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int FsyncRetrying(int fd) {
    int result;
    do
        result = ::fsync(fd);
    while (result < 0 && errno == EINTR);
    return result;
}

void LockOrRaise(int fd, int operation) {
    if (::flock(fd, operation | LOCK_NB) < 0)
        RaiseErrno(errno);
}

// The folder part of a path, for the temporary file and the folder flush:
// "." for a bare name.
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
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
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

// Creates a new, empty file next to `path` under an unused name, with the
// mode 0666 less the umask (or what the folder's default ACL gives).
int CreateTemporaryNextTo(const std::string& path, TemporaryName& name) {
    const auto slash = path.rfind('/');
    const std::string head = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0;; ++attempt) {
        std::string candidate = head + "." + base + "." + RandomSuffix();
        const int fd = OpenRetrying(candidate.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            name.Set(std::move(candidate));
            return fd;
        }
        if (errno != EEXIST || attempt == 100)
            RaiseErrno(errno);
    }
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            RaiseErrno(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

std::string InOutErrorMessage(int code) {
    switch (code) {
    case 2:
        return "File not found";
    case 3:
        return "Invalid filename";
    case 4:
        return "Too many open files";
    case 5:
        return "File access denied";
    case 100:
        return "Read beyond end of file";
    case 101:
        return "Disk full";
    case 106:
        return "Invalid numeric input";
    default:
        return "I/O error " + std::to_string(code);
    }
}

int InOutCodeFromErrno(int error) {
    switch (error) {
    case ENOENT:
        return InOutFileNotFound;
    case ENAMETOOLONG:
    case ENOTDIR:
    case EINVAL:
        return InOutInvalidFilename;
    case EMFILE:
    case ENFILE:
        return InOutTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return InOutAccessDenied;
    case EIO:
        return InOutDeviceFailure;
    case EWOULDBLOCK:
    case ETXTBSY:
        return InOutSharingViolation;
    case ENOSPC:
    case EDQUOT:
        return InOutDiskFull;
    default:
        return error;
    }
}

void RaiseInOutError(int code) {
    throw EInOutError(code, InOutErrorMessage(code));
}

std::string ReadFirstLine(const std::string& path) {
    CheckName(path);
    UniqueFd file(OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!file.IsOpen())
        RaiseErrno(errno);
    LockOrRaise(file.Get(), LOCK_SH);

    std::string line;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            RaiseErrno(errno);
        }
        if (got == 0)
            break;
        bool ended = false;
        for (ssize_t i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c == '\n') {
                ended = true;
                break;
            }
            if (c != '\r')
                line += c;
        }
        if (ended)
            break;
    }
    return line;
}

void ReplaceFileContents(const std::string& path, std::string_view bytes) {
    CheckName(path);
    if (path.empty())
        RaiseInOutError(InOutFileNotFound);

    // The existing file must be writable as it stands: this is what refuses a
    // read-only file or a folder of that name, which a rename alone would not.
    // Its lock keeps other writers (and readers) out until the new file is in.
    UniqueFd old(OpenRetrying(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    struct stat oldStat {};
    if (old.IsOpen()) {
        LockOrRaise(old.Get(), LOCK_EX);
        if (::fstat(old.Get(), &oldStat) < 0)
            RaiseErrno(errno);
    } else if (errno != ENOENT) {
        RaiseErrno(errno);
    }

    // Opened before anything is created, so that running out of descriptors
    // fails while nothing has changed. A folder that may be written but not
    // read cannot be opened; its rename is then not flushed.
    UniqueFd folder(OpenRetrying(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen() && errno != EACCES)
        RaiseErrno(errno);

    TemporaryName temporary;
    UniqueFd fresh(CreateTemporaryNextTo(path, temporary));
    if (old.IsOpen()) {
        struct stat freshStat {};
        if (::fstat(fresh.Get(), &freshStat) < 0)
            RaiseErrno(errno);
        // Keeps the owner and group where the process may (as root, or a group
        // it belongs to); otherwise the new file is the writer's own.
        if (freshStat.st_uid != oldStat.st_uid || freshStat.st_gid != oldStat.st_gid) {
            if (::fchown(fresh.Get(), oldStat.st_uid, oldStat.st_gid) < 0 &&
                ::fchown(fresh.Get(), static_cast<uid_t>(-1), oldStat.st_gid) < 0) {
                // Neither could be kept: the file stays the writer's own.
            }
        }
        if (::fchmod(fresh.Get(), oldStat.st_mode & 0777) < 0)
            RaiseErrno(errno);
    }
    WriteAll(fresh.Get(), bytes);
    if (FsyncRetrying(fresh.Get()) < 0)
        RaiseErrno(errno);
    if (fresh.Close() < 0 && errno != EINTR)
        RaiseErrno(errno);

    if (::rename(temporary.Path().c_str(), path.c_str()) < 0)
        RaiseErrno(errno);
    temporary.Keep();

    // A file system that cannot flush a folder (EINVAL) keeps its renames in
    // its own way; any other failure means the rename may not be on disk.
    if (folder.IsOpen() && FsyncRetrying(folder.Get()) < 0 && errno != EINVAL)
        RaiseErrno(errno);
}

bool PathExists(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0)
        return true;
    return errno != ENOENT && errno != ENOTDIR;
}
