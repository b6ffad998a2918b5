// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Helpers for tests that work on real files: a fresh folder per test that is
// also the current working directory, raw file access, a picture of the
// folder to compare before and after, running code in a child process,
// dropping to an unprivileged user there, and another process holding a lock.
#pragma once

#include "Exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace filetest {

// The unprivileged user (and group) that tests run as where root would pass
// every permission check.
constexpr uid_t Nobody = 65534;

// Each test runs in a folder of its own, made the current working directory.
// The folder may be written by everyone, so that a child process that has
// dropped to an unprivileged user can still create files in it.
class TempFolderTest : public testing::Test {
protected:
    void SetUp() override {
        char previous[PATH_MAX];
        ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
        previous_ = previous;
        std::string pattern = testing::TempDir() + "tambrel-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        folder_ = pattern;
        ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
        ASSERT_EQ(::chdir(folder_.c_str()), 0);
    }

    void TearDown() override {
        EXPECT_EQ(::chdir(previous_.c_str()), 0) << std::strerror(errno);
        if (folder_.empty())
            return;
        // Tests leave folders that may not be written; open them up first.
        std::error_code ignored;
        ::chmod(folder_.c_str(), 0700);
        for (auto it = std::filesystem::recursive_directory_iterator(folder_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                ::chmod(it->path().c_str(), 0700);
        }
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string folder_;
    std::string previous_;
};

// Why a set-up could not be made: "skip: ..." where this machine lacks what
// it needs, else a failure.
inline bool IsSkip(const std::string& why) {
    return why.rfind("skip: ", 0) == 0;
}

// Runs a shell command; its output (standard error too), and its exit status
// in *status (128 when a signal ended it, -1 when it could not be started).
inline std::string Shell(const std::string& command, int* status) {
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return std::strerror(errno);
    }
    std::string output;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int ended = ::pclose(pipe);
    *status = WIFEXITED(ended) ? WEXITSTATUS(ended) : 128;
    return output;
}

// The machine's null and zero devices, by number.
inline dev_t NullDevice() {
    return makedev(1, 3);
}
inline dev_t ZeroDevice() {
    return makedev(1, 5);
}

// Makes `name` a device node of the test's own: a test of a device never
// aims the code under test at one of the machine's /dev, which a fault could
// replace. Returns "" or why it cannot, for the test to skip with: only root
// makes nodes, and on a file system mounted nodev a node is never opened.
inline std::string MakeDevice(const std::string& name, dev_t device) {
    struct statvfs disk {};
    if (::statvfs(".", &disk) == 0 && (disk.f_flag & ST_NODEV) != 0)
        return "the test's folder is on a file system mounted nodev, where no device opens";
    if (::mknod(name.c_str(), S_IFCHR | 0666, device) != 0)
        return std::string("cannot make a device node (only root can): ") + std::strerror(errno);
    return "";
}

// Writes a file with exactly these bytes and this mode.
inline void Put(const std::string& name, std::string_view bytes, mode_t mode = 0644) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << name << ": " << std::strerror(errno);
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        ASSERT_GT(written, 0) << std::strerror(errno);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    ASSERT_EQ(::fchmod(fd, mode), 0);
    ASSERT_EQ(::close(fd), 0);
}

// All bytes of a file, or "<unreadable>".
inline std::string Contents(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<unreadable>";
    std::string bytes;
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return bytes;
}

inline mode_t ModeOf(const std::string& name) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Every entry of the current folder with its kind, mode and, for a file, its
// bytes: equal pictures before and after mean nothing was created, removed,
// replaced or changed.
inline std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> entries;
    DIR* folder = ::opendir(".");
    if (folder == nullptr)
        return {{"<unreadable folder>", std::strerror(errno)}};
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        ::lstat(name.c_str(), &info);
        std::string picture = std::to_string(info.st_mode) + ":";
        if (S_ISREG(info.st_mode))
            picture += Contents(name);
        entries[name] = picture;
    }
    ::closedir(folder);
    return entries;
}

// Runs the operation and tells how it ended: "<code> <message>" for an
// EInOutError, "no error" when it returned.
inline std::string ErrorOf(const std::function<void()>& operation) {
    try {
        operation();
        return "no error";
    } catch (const EInOutError& e) {
        return std::to_string(e.ErrorCode) + " " + e.Message();
    } catch (const std::exception& e) {
        return std::string("other exception: ") + e.what();
    }
}

// The number of open file descriptors of this process.
inline int OpenDescriptors() {
    int count = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr)
        return -1;
    while (const dirent* entry = ::readdir(fds))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(fds);
    return count;
}

// Runs `body` in a forked child and returns the text it returned. The child
// ends with _exit, so nothing of the parent's is torn down twice.
inline std::string InChild(const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return std::string("pipe: ") + std::strerror(errno);
    const pid_t child = ::fork();
    if (child < 0)
        return std::string("fork: ") + std::strerror(errno);
    if (child == 0) {
        ::close(channel[0]);
        std::string result;
        try {
            result = body();
        } catch (const std::exception& e) {
            result = std::string("child raised: ") + e.what();
        }
        std::string_view rest = result;
        while (!rest.empty()) {
            const ssize_t written = ::write(channel[1], rest.data(), rest.size());
            if (written <= 0)
                ::_exit(2);
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) != 0) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        result.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        result += " (child ended with status " + std::to_string(status) + ")";
    return result;
}

// In a child: become the unprivileged user when running as root (root would
// pass every permission check). Returns an empty text or why it failed.
inline std::string DropPrivileges() {
    if (::geteuid() != 0)
        return "";
    if (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0 ||
        ::setresuid(Nobody, Nobody, Nobody) != 0)
        return std::string("cannot become uid 65534: ") + std::strerror(errno);
    return "";
}

// Another process that holds a flock on a file (or folder) until released,
// or, given a time, until that time has passed.
class LockHolder {
public:
    LockHolder(const std::string& name, int operation, int holdMilliseconds = -1) {
        int ready[2];
        int release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
            const char answer = fd >= 0 && ::flock(fd, operation) == 0 ? 'L' : 'F';
            if (::write(ready[1], &answer, 1) != 1)
                ::_exit(1);
            if (holdMilliseconds >= 0) {
                const timespec hold{holdMilliseconds / 1000, (holdMilliseconds % 1000) * 1000000L};
                ::nanosleep(&hold, nullptr);
                ::_exit(0);
            }
            char c;
            while (::read(release[0], &c, 1) != 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char answer = 0;
        if (pid_ > 0 && ::read(ready[0], &answer, 1) == 1)
            locked_ = answer == 'L';
        ::close(ready[0]);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    ~LockHolder() { Release(); }

    bool Locked() const { return locked_; }

    void Release() {
        if (release_ < 0)
            return;
        ::close(release_);
        release_ = -1;
        int status;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

} // namespace filetest
