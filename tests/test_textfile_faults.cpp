// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Failures of single system calls that a real file system gives only rarely
// or at random (a full disk found at fsync, an I/O error, a short write, an
// interrupted call, a file system without unnamed files), injected at the
// system-call boundary: this program is linked with --wrap for read, write,
// pwrite, ftruncate, fsync, fchmod, openat, linkat and renameat, so the calls
// that the text-file code makes go through the wrappers below first. The
// wrappers also count what is read, and can refuse every new file (as a
// folder the process may not write does) and kill the process after a
// given step of a rewrite in place.
#include "Exceptions.h"
#include "FileTestSupport.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::string_literals;
using filetest::Contents;
using filetest::ErrorOf;
using filetest::Put;
using filetest::Snapshot;

namespace {

// Write stands for write and pwrite alike.
enum class Call {
    None,
    Read,
    Write,
    Cut,
    FsyncFile,
    FsyncFolder,
    Chmod,
    Rename,
    Link,
    OpenUnnamed
};

// The fault to inject: the call it hits, the errno it fails with (0: it does
// not fail), and whether the hit call first fails once with EINTR and then
// moves at most one byte at a time. With `onlyHit`, the error is given by
// that hit alone (counted from 1), and with `most`, every hit write moves at
// most that many bytes.
struct Fault {
    Call call = Call::None;
    int error = 0;
    bool trickle = false;
    int onlyHit = 0;
    std::size_t most = 0;
    bool interrupted = false;
    int hits = 0;
    std::function<void()> during; // runs when the call is hit, before it goes on
};

Fault fault;

// While on, the calls on files that the code makes, in order: what was
// called, on which descriptor (or the descriptor it gave), with which name.
struct Traced {
    Call call;
    int fd;
    std::string name;
    int flags;
    int result;
};

bool tracing = false;
std::vector<Traced> trace;

void Trace(Call call, int fd, const char* name, int flags, int result) {
    if (tracing)
        trace.push_back({call, fd, name != nullptr ? name : "", flags, result});
}

// Every read the code makes, on any descriptor: how many calls, how many
// bytes. With a cap, a read that would go past it fails with EIO instead, so
// that a reader without a bound stops soon.
struct ReadCount {
    long long calls = 0;
    long long bytes = 0;
    long long cap = -1;
};

ReadCount reads;

// Every new file refused with EACCES, and a kill (SIGKILL) of the process
// once it has made `killAfter` calls that change a file's bytes or flush
// them (write, pwrite, ftruncate, fsync of a regular file); 0: no kill.
struct InPlace {
    bool refuseNewFiles = false;
    int killAfter = 0;
    int steps = 0;
};

InPlace inPlace;

bool IsA(int fd, mode_t kind) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

bool Hits(Call call, int fd) {
    if (fault.call != call)
        return false;
    if (call == Call::Read || call == Call::Write || call == Call::Cut || call == Call::FsyncFile)
        return IsA(fd, S_IFREG);
    if (call == Call::FsyncFolder)
        return IsA(fd, S_IFDIR);
    return true;
}

// Returns true when the call is to fail now, with errno set.
bool FailNow() {
    ++fault.hits;
    if (fault.during)
        fault.during();
    if (fault.trickle && !fault.interrupted) {
        fault.interrupted = true;
        errno = EINTR;
        return true;
    }
    if (fault.error != 0 && (fault.onlyHit == 0 || fault.hits == fault.onlyHit)) {
        errno = fault.error;
        return true;
    }
    return false;
}

// How many bytes a hit write may move.
size_t Capped(size_t count) {
    if (fault.trickle && count > 1)
        return 1;
    if (fault.most > 0 && count > fault.most)
        return fault.most;
    return count;
}

// After a call that changed or flushed a file's bytes.
void Step(int fd) {
    if (inPlace.killAfter > 0 && IsA(fd, S_IFREG) && ++inPlace.steps == inPlace.killAfter)
        ::raise(SIGKILL);
}

} // namespace

extern "C" {
ssize_t __real_read(int fd, void* buffer, size_t count);
ssize_t __real_write(int fd, const void* buffer, size_t count);
ssize_t __real_pwrite(int fd, const void* buffer, size_t count, off_t offset);
int __real_ftruncate(int fd, off_t length);
int __real_fsync(int fd);
int __real_fchmod(int fd, mode_t mode);
int __real_renameat(int fromFolder, const char* from, int toFolder, const char* to);
int __real_linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags);
int __real_openat(int folder, const char* path, int flags, ...);

ssize_t __wrap_read(int fd, void* buffer, size_t count) {
    if (Hits(Call::Read, fd)) {
        if (FailNow())
            return -1;
        if (fault.trickle && count > 1)
            count = 1;
    }
    ++reads.calls;
    if (reads.cap >= 0 && reads.bytes + static_cast<long long>(count) > reads.cap) {
        errno = EIO;
        return -1;
    }
    const ssize_t got = __real_read(fd, buffer, count);
    if (got > 0)
        reads.bytes += got;
    return got;
}

ssize_t __wrap_write(int fd, const void* buffer, size_t count) {
    if (Hits(Call::Write, fd)) {
        if (FailNow())
            return -1;
        count = Capped(count);
    }
    const ssize_t written = __real_write(fd, buffer, count);
    Trace(Call::Write, fd, nullptr, 0, static_cast<int>(written));
    Step(fd);
    return written;
}

ssize_t __wrap_pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    if (Hits(Call::Write, fd)) {
        if (FailNow())
            return -1;
        count = Capped(count);
    }
    const ssize_t written = __real_pwrite(fd, buffer, count, offset);
    Step(fd);
    return written;
}

int __wrap_ftruncate(int fd, off_t length) {
    if (Hits(Call::Cut, fd) && FailNow())
        return -1;
    const int result = __real_ftruncate(fd, length);
    Step(fd);
    return result;
}

int __wrap_fsync(int fd) {
    if ((Hits(Call::FsyncFile, fd) || Hits(Call::FsyncFolder, fd)) && FailNow())
        return -1;
    const int result = __real_fsync(fd);
    Trace(IsA(fd, S_IFDIR) ? Call::FsyncFolder : Call::FsyncFile, fd, nullptr, 0, result);
    Step(fd);
    return result;
}

int __wrap_fchmod(int fd, mode_t mode) {
    if (Hits(Call::Chmod, fd) && FailNow())
        return -1;
    return __real_fchmod(fd, mode);
}

int __wrap_renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    if (Hits(Call::Rename, -1) && FailNow())
        return -1;
    const int result = __real_renameat(fromFolder, from, toFolder, to);
    Trace(Call::Rename, fromFolder, from, 0, result);
    return result;
}

int __wrap_linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    if (Hits(Call::Link, -1) && FailNow())
        return -1;
    const int result = __real_linkat(fromFolder, from, toFolder, to, flags);
    Trace(Call::Link, fromFolder, from, flags, result);
    return result;
}

int __wrap_openat(int folder, const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list rest;
        va_start(rest, flags);
        mode = static_cast<mode_t>(va_arg(rest, unsigned));
        va_end(rest);
    }
    if ((flags & O_TMPFILE) == O_TMPFILE && Hits(Call::OpenUnnamed, -1) && FailNow())
        return -1;
    if (((flags & O_TMPFILE) == O_TMPFILE || (flags & O_CREAT) != 0) && inPlace.refuseNewFiles) {
        errno = EACCES;
        return -1;
    }
    const int result = __real_openat(folder, path, flags, mode);
    Trace((flags & O_TMPFILE) == O_TMPFILE ? Call::OpenUnnamed : Call::None, result, path, flags,
          result);
    return result;
}
}

namespace {

class InjectedFault : public filetest::TempFolderTest {
protected:
    void TearDown() override {
        fault = Fault{};
        reads = ReadCount{};
        tracing = false;
        trace.clear();
        inPlace = InPlace{};
        filetest::TempFolderTest::TearDown();
    }
};

struct FailedSave {
    std::string label;
    Call call;
    int error;
    std::string outcome;
};

void PrintTo(const FailedSave& c, std::ostream* os) {
    *os << c.label;
}

class FailedSaves : public InjectedFault, public testing::WithParamInterface<FailedSave> {};

// A save that fails before the rename raises its error, keeps the old file
// whole and removes its temporary file.
TEST_P(FailedSaves, KeepTheOldFileAndLeaveNoTemporaryFile) {
    Put("data.dm", "123");
    const auto before = Snapshot();
    fault.call = GetParam().call;
    fault.error = GetParam().error;
    const int descriptors = filetest::OpenDescriptors();
    EXPECT_EQ(ErrorOf([] { ReplaceFileContents("data.dm", "4567"); }), GetParam().outcome);
    EXPECT_GT(fault.hits, 0) << "the fault was never reached";
    fault = Fault{};
    EXPECT_EQ(filetest::OpenDescriptors(), descriptors);
    EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FailedSaves,
    testing::Values(FailedSave{"DiskFullOnWrite", Call::Write, ENOSPC, "112 I/O error 112"},
                    FailedSave{"QuotaOnWrite", Call::Write, EDQUOT, "112 I/O error 112"},
                    FailedSave{"DiskFullOnFlush", Call::FsyncFile, ENOSPC, "112 I/O error 112"},
                    FailedSave{"DeviceErrorOnWrite", Call::Write, EIO, "31 I/O error 31"},
                    FailedSave{"DeviceErrorOnFlush", Call::FsyncFile, EIO, "31 I/O error 31"},
                    // Other system errors pass on their own number.
                    FailedSave{"BusyOnRename", Call::Rename, EBUSY, "16 I/O error 16"},
                    FailedSave{"DeniedOnRename", Call::Rename, EACCES, "5 File access denied"},
                    FailedSave{"NoInodeForTheNewFile", Call::OpenUnnamed, ENOSPC,
                               "112 I/O error 112"},
                    FailedSave{"DiskFullOnNaming", Call::Link, ENOSPC, "112 I/O error 112"}),
    [](const testing::TestParamInfo<FailedSave>& info) { return info.param.label; });

struct Fallback {
    std::string label;
    Call call;
    int error;
};

void PrintTo(const Fallback& c, std::ostream* os) {
    *os << c.label;
}

class WithoutUnnamedFiles : public InjectedFault, public testing::WithParamInterface<Fallback> {};

// Where the new file cannot be written unnamed, or cannot be given a name
// afterwards, it is written under its temporary name from the start.
TEST_P(WithoutUnnamedFiles, ASaveStillReplacesTheFile) {
    Put("data.dm", "123", 0640);
    fault.call = GetParam().call;
    fault.error = GetParam().error;
    EXPECT_EQ(ErrorOf([] { ReplaceFileContents("data.dm", "4567"); }), "no error");
    EXPECT_GT(fault.hits, 0) << "the fault was never reached";
    fault = Fault{};
    EXPECT_EQ(Contents("data.dm"), "4567");
    EXPECT_EQ(filetest::ModeOf("data.dm"), 0640u);
    EXPECT_EQ(Snapshot().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, WithoutUnnamedFiles,
    testing::Values(Fallback{"NotSupportedByTheFileSystem", Call::OpenUnnamed, EOPNOTSUPP},
                    Fallback{"NotKnownToTheKernel", Call::OpenUnnamed, EISDIR},
                    // Neither /proc nor the privilege to link a descriptor.
                    Fallback{"CannotBeNamed", Call::Link, EPERM}),
    [](const testing::TestParamInfo<Fallback>& info) { return info.param.label; });

// Where no unnamed files are made and the new file, made under its temporary
// name, cannot be what the old one is (a group the player is not in), the
// temporary goes again and the old file is rewritten in place.
TEST_F(InjectedFault, ATemporaryThatCannotBeTheOldFileIsRemoved) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the player's file a group the player is not in";
    Put("data.dm", "1234", 0664);
    ASSERT_EQ(::chown("data.dm", filetest::Nobody, 0), 0);
    const ino_t inode = [] {
        struct stat info {};
        return ::stat("data.dm", &info) == 0 ? info.st_ino : 0;
    }();
    const auto before = Snapshot();
    fault.call = Call::OpenUnnamed;
    fault.error = EOPNOTSUPP;
    EXPECT_EQ(filetest::InChild([] {
                  const std::string why = filetest::DropPrivileges();
                  return why.empty() ? ErrorOf([] { ReplaceFileContents("data.dm", "99"); }) : why;
              }),
              "no error");
    fault = Fault{};
    auto after = Snapshot();
    EXPECT_EQ(after.size(), before.size()) << "a temporary file was left behind";
    EXPECT_EQ(Contents("data.dm"), "99");
    struct stat info {};
    ASSERT_EQ(::stat("data.dm", &info), 0);
    EXPECT_EQ(info.st_ino, inode);
}

// ---- Reading in bounded whole buffers

constexpr long long Buffer = 65536;
constexpr auto Limit = static_cast<long long>(FirstLineLimit);

struct BoundedRead {
    std::string label;
    void (*prepare)();
    bool replace; // replaced rather than read
    std::string outcome;
    long long mostBytes; // read at most
    long long mostCalls; // in at most this many reads
};

void PrintTo(const BoundedRead& c, std::ostream* os) {
    *os << c.label;
}

void SparseTwoGigabytes() {
    Put("data.dm", "");
    ASSERT_EQ(::truncate("data.dm", 2147483648LL), 0);
}
void LimitAndOneByte() {
    Put("data.dm", std::string(FirstLineLimit + 1, '7'));
}
void LongestLineThenMore() {
    Put("data.dm", std::string(FirstLineLimit, '7') + "\r\n" + std::string(3 * Buffer, '8'));
}
void LinkedToZeros() {
    const std::string why = filetest::MakeDevice("zero", filetest::ZeroDevice());
    if (!why.empty())
        GTEST_SKIP() << why;
    ASSERT_EQ(::symlink("zero", "data.dm"), 0);
}

class FirstLineReading : public InjectedFault, public testing::WithParamInterface<BoundedRead> {};

TEST_P(FirstLineReading, StopsAtTheLimitAndOneBuffer) {
    const BoundedRead& c = GetParam();
    c.prepare();
    if (IsSkipped() || HasFatalFailure())
        return;
    reads = ReadCount{};
    reads.cap = Limit + 2 * Buffer; // a reader without a bound fails here
    EXPECT_EQ(ErrorOf([&c] {
                  if (c.replace)
                      ReplaceFileContents("data.dm", "5");
                  else
                      (void)ReadFirstLine("data.dm");
              }),
              c.outcome);
    EXPECT_LE(reads.bytes, c.mostBytes);
    EXPECT_LE(reads.calls, c.mostCalls);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FirstLineReading,
    testing::Values(BoundedRead{"SparseTwoGigabytes", SparseTwoGigabytes, false,
                                "223 I/O error 223", Limit + Buffer, Limit / Buffer + 2},
                    BoundedRead{"LimitAndOneByte", LimitAndOneByte, false, "223 I/O error 223",
                                Limit + 1, Limit / Buffer + 2},
                    BoundedRead{"LongestLine", LongestLineThenMore, false, "no error",
                                Limit + Buffer, Limit / Buffer + 1},
                    // A device is refused before it is opened, so before any read.
                    BoundedRead{"LinkedToZeros", LinkedToZeros, false, "5 File access denied", 0,
                                0},
                    BoundedRead{"SparseTwoGigabytesReplaced", SparseTwoGigabytes, true, "no error",
                                Limit + Buffer, Limit / Buffer + 2}),
    [](const testing::TestParamInfo<BoundedRead>& info) { return info.param.label; });

TEST_F(InjectedFault, ADiskFullOnANewFileCreatesNothing) {
    fault.call = Call::Write;
    fault.error = ENOSPC;
    EXPECT_EQ(ErrorOf([] { ReplaceFileContents("via.pb", "20"); }), "112 I/O error 112");
    EXPECT_TRUE(Snapshot().empty());
}

TEST_F(InjectedFault, InterruptedAndShortWritesStillWriteEveryByte) {
    Put("data.dm", "old");
    fault.call = Call::Write;
    fault.trickle = true;
    const std::string text = "-2147483648\r\n\0\xff"s;
    ReplaceFileContents("data.dm", text);
    EXPECT_GT(fault.hits, static_cast<int>(text.size()));
    fault = Fault{};
    EXPECT_EQ(Contents("data.dm"), text);
}

TEST_F(InjectedFault, InterruptedAndShortReadsStillGiveTheFirstLine) {
    Put("data.dm", "1\r2\r\n3");
    fault.call = Call::Read;
    fault.trickle = true;
    EXPECT_EQ(ReadFirstLine("data.dm"), "12");
    EXPECT_GT(fault.hits, 4);
}

TEST_F(InjectedFault, AReadErrorIsReported) {
    Put("data.dm", "15");
    fault.call = Call::Read;
    fault.error = EIO;
    const int descriptors = filetest::OpenDescriptors();
    EXPECT_EQ(ErrorOf([] { (void)ReadFirstLine("data.dm"); }), "31 I/O error 31");
    EXPECT_EQ(filetest::OpenDescriptors(), descriptors);
}

// The folder is flushed after the rename. A file system that cannot flush
// folders says EINVAL, which is no failure; any other error means the new
// name may not survive a power cut and is reported, though the new text is
// already in place.
TEST_F(InjectedFault, FlushingTheFolderAfterTheRename) {
    Put("data.dm", "1");
    fault.call = Call::FsyncFolder;
    fault.error = EINVAL;
    EXPECT_EQ(ErrorOf([] { ReplaceFileContents("data.dm", "2"); }), "no error");
    EXPECT_EQ(fault.hits, 1);
    fault.error = EIO;
    EXPECT_EQ(ErrorOf([] { ReplaceFileContents("data.dm", "3"); }), "31 I/O error 31");
    fault = Fault{};
    EXPECT_EQ(Contents("data.dm"), "3");
    EXPECT_EQ(Snapshot().size(), 1u);
}

// A save lets go of the old file and of the folder as soon as the new file
// has its name: a game that opened the old file to read it, or that comes to
// save, need not wait for the folder's flush.
TEST_F(InjectedFault, ASaveLetsGoOfItsLocksRightAfterTheRename) {
    Put("data.dm", "1");
    const int opened = ::open("data.dm", O_RDONLY | O_CLOEXEC); // a reader's, from before
    ASSERT_GE(opened, 0);
    std::vector<std::string> held;
    fault.call = Call::FsyncFolder;
    fault.during = [opened, &held] {
        if (::flock(opened, LOCK_SH | LOCK_NB) != 0)
            held.push_back("the old file");
        const int named = ::open("data.dm", O_RDONLY | O_CLOEXEC);
        if (named < 0 || ::flock(named, LOCK_SH | LOCK_NB) != 0)
            held.push_back("the new file");
        const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0 || ::flock(folder, LOCK_EX | LOCK_NB) != 0)
            held.push_back("the folder");
        ::close(named);
        ::close(folder);
    };
    ReplaceFileContents("data.dm", "2");
    EXPECT_EQ(fault.hits, 1);
    EXPECT_EQ(held, std::vector<std::string>{}) << "still locked while the folder is flushed";
    ::close(opened);
    EXPECT_EQ(Contents("data.dm"), "2");
}

// Where the file system makes unnamed files, the new file is one: written and
// flushed while it has no name, then named through its own descriptor, and
// renamed over the old file. No named temporary file is ever created.
TEST_F(InjectedFault, TheNewFileHasNoNameUntilItsBytesAreOnDisk) {
    const int probe = ::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0)
        GTEST_SKIP() << "this file system makes no unnamed files: " << std::strerror(errno);
    ::close(probe);
    Put("data.dm", "1");
    tracing = true;
    ReplaceFileContents("data.dm", "2345");
    tracing = false;
    EXPECT_EQ(Contents("data.dm"), "2345");

    int unnamed = -1;
    std::size_t written = 0, flushed = 0, linked = 0, renamed = 0;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        const Traced& t = trace[i];
        const std::string at = " (call " + std::to_string(i) + ")";
        if (t.call == Call::OpenUnnamed) {
            EXPECT_EQ(unnamed, -1) << "a second unnamed file" << at;
            EXPECT_GE(t.result, 0) << "no unnamed file" << at;
            unnamed = t.result;
        } else if (t.call == Call::None) {
            EXPECT_FALSE((t.flags & O_CREAT) != 0 && (t.flags & O_EXCL) != 0)
                << "a named temporary file " << t.name << at;
        } else if (t.call == Call::Write && t.fd == unnamed && t.result > 0) {
            written = i;
        } else if (t.call == Call::FsyncFile && t.fd == unnamed && t.result == 0) {
            flushed = i;
        } else if (t.call == Call::Link && t.result == 0) {
            const bool ownDescriptor = (t.flags & AT_EMPTY_PATH) != 0
                                           ? t.fd == unnamed
                                           : t.name == "/proc/self/fd/" + std::to_string(unnamed);
            EXPECT_TRUE(ownDescriptor) << "named through " << t.fd << " " << t.name << at;
            linked = i;
        } else if (t.call == Call::Rename && t.result == 0) {
            renamed = i;
        }
    }
    ASSERT_GE(unnamed, 0) << "no unnamed file was made";
    EXPECT_GT(written, 0u) << "its bytes were never written";
    EXPECT_GT(flushed, written) << "flushed before its last bytes";
    EXPECT_GT(linked, flushed) << "named before its bytes were on disk";
    EXPECT_GT(renamed, linked) << "renamed before it was named";
}

// ---- A file system that cannot store a mode

struct ModeCase {
    std::string label;
    int error; // of fchmod
    mode_t mode;
    std::string outcome;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.label;
}

class ModesNotStored : public InjectedFault, public testing::WithParamInterface<ModeCase> {};

// Where chmod is refused even to the file's owner, the save still goes
// through, and the file never ends with more access than it had: where the
// new file would show another mode, the old one is rewritten in place.
TEST_P(ModesNotStored, SaveWithoutWideningAccess) {
    const ModeCase& c = GetParam();
    const mode_t previous = ::umask(022); // new files get 0644
    Put("data.dm", "1234", c.mode);
    fault.call = Call::Chmod;
    fault.error = c.error;
    const std::string outcome = ErrorOf([] { ReplaceFileContents("data.dm", "99"); });
    ::umask(previous);
    EXPECT_GT(fault.hits, 0) << "chmod was never called";
    fault = Fault{};
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(Contents("data.dm"), c.outcome == "no error" ? "99" : "1234");
    EXPECT_EQ(filetest::ModeOf("data.dm"), c.mode);
    EXPECT_EQ(Snapshot().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ModesNotStored,
    testing::Values(ModeCase{"NotImplementedSameMode", ENOSYS, 0644, "no error"},
                    ModeCase{"NotImplemented", ENOSYS, 0600, "no error"},
                    ModeCase{"NotSupported", EOPNOTSUPP, 0640, "no error"},
                    ModeCase{"RefusedToTheOwner", EPERM, 0604, "no error"},
                    // A failure of the file system itself is reported.
                    ModeCase{"DeviceError", EIO, 0640, "31 I/O error 31"}),
    [](const testing::TestParamInfo<ModeCase>& info) { return info.param.label; });

// ---- Rewriting in place

ino_t InodeOf(const std::string& name) {
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 ? info.st_ino : 0;
}

struct Texts {
    std::string label;
    std::string old;
    std::string text;
};

void PrintTo(const Texts& c, std::ostream* os) {
    *os << c.label;
}

class KilledInPlace : public InjectedFault, public testing::WithParamInterface<Texts> {};

std::string FirstLineOf(const std::string& bytes) {
    return bytes.substr(0, bytes.find('\n'));
}

// A rewrite in place killed after any of its steps leaves a file whose first
// line is the old text or the new one: never new bytes over old ones, which
// could read as a valid wrong number ("99" over "1234" as "9934"), and never
// an empty file in place of a text.
TEST_P(KilledInPlace, LeavesTheOldTextOrTheNewOne) {
    const Texts& c = GetParam();
    const std::set<std::string> whole = {c.old, c.text};
    bool finished = false;
    int kills = 0;
    for (int step = 1; step <= 10 && !finished; ++step) {
        Put("data.dm", c.old);
        const ino_t inode = InodeOf("data.dm");
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            inPlace.refuseNewFiles = true; // a folder that takes no new file
            inPlace.killAfter = step;
            const std::string outcome = ErrorOf([&c] { ReplaceFileContents("data.dm", c.text); });
            ::_exit(outcome == "no error" ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(saver, &status, 0), saver);
        const std::string now = Contents("data.dm");
        EXPECT_EQ(whole.count(FirstLineOf(now)), 1u)
            << "killed after step " << step << ": \"" << now << '"';
        EXPECT_EQ(InodeOf("data.dm"), inode) << "not rewritten in place";
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
            ++kills;
        } else {
            finished = true;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
            EXPECT_EQ(now, c.text);
        }
        EXPECT_EQ(Snapshot().size(), 1u);
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(kills, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, KilledInPlace,
    testing::Values(Texts{"Shorter", "1234", "99"}, Texts{"Longer", "1234", "99999"},
                    Texts{"SameLength", "1234", "5678"}, Texts{"Empty", "1234", ""},
                    Texts{"OverAnEmptyFile", "", "17"}),
    [](const testing::TestParamInfo<Texts>& info) { return info.param.label; });

// A rewrite in place tells its caller once the bytes are in, before the
// flush: a caller that counts what the file holds must not count it again
// when only the flush failed.
TEST_F(InjectedFault, ARewriteInPlaceTellsItsCallerBeforeTheFlush) {
    Put("data.dm", "1234", 0640);
    inPlace.refuseNewFiles = true;
    fault.call = Call::FsyncFile;
    fault.error = EIO;
    int told = 0;
    EXPECT_EQ(ErrorOf([&told] {
                  ReplaceFileContents(
                      "data.dm", [](const std::optional<std::string>&) { return std::string("99"); },
                      [&told] { ++told; });
              }),
              "31 I/O error 31");
    fault = Fault{};
    EXPECT_EQ(told, 1);
    EXPECT_EQ(Contents("data.dm"), "99");
}

struct InPlaceFailure {
    std::string label;
    Call call;
    int error;
    bool trickle;
    int onlyHit;
    std::size_t most;
    std::string old;
    std::string text;
    std::string outcome;
    std::string left;
};

void PrintTo(const InPlaceFailure& c, std::ostream* os) {
    *os << c.label;
}

class FailedInPlace : public InjectedFault, public testing::WithParamInterface<InPlaceFailure> {};

// A rewrite in place that fails puts back what it wrote over: the file holds
// the old text, or the new one where only the flush failed.
TEST_P(FailedInPlace, LeavesTheOldTextOrTheNewOne) {
    const InPlaceFailure& c = GetParam();
    Put("data.dm", c.old, 0640);
    const ino_t inode = InodeOf("data.dm");
    inPlace.refuseNewFiles = true;
    fault.call = c.call;
    fault.error = c.error;
    fault.trickle = c.trickle;
    fault.onlyHit = c.onlyHit;
    fault.most = c.most;
    EXPECT_EQ(ErrorOf([&c] { ReplaceFileContents("data.dm", c.text); }), c.outcome);
    EXPECT_GT(fault.hits, 0) << "the fault was never reached";
    fault = Fault{};
    EXPECT_EQ(Contents("data.dm"), c.left);
    EXPECT_EQ(InodeOf("data.dm"), inode);
    EXPECT_EQ(filetest::ModeOf("data.dm"), 0640u);
    EXPECT_EQ(Snapshot().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FailedInPlace,
    testing::Values(InPlaceFailure{"DiskFullOverAShorterText", Call::Write, ENOSPC, false, 0, 0,
                                   "1234", "99999", "112 I/O error 112", "1234"},
                    InPlaceFailure{"DiskFullOverALongerText", Call::Write, ENOSPC, false, 0, 0,
                                   "1234", "99", "112 I/O error 112", "1234"},
                    InPlaceFailure{"DeviceErrorOnTheCut", Call::Cut, EIO, false, 0, 0, "1234",
                                   "99", "31 I/O error 31", "1234"},
                    InPlaceFailure{"DeviceErrorOnTheFlush", Call::FsyncFile, EIO, false, 0, 0,
                                   "1234", "99", "31 I/O error 31", "99"},
                    // Interrupted and short writes still end with every byte.
                    InPlaceFailure{"ShortWrites", Call::Write, 0, true, 0, 0, "1234", "99999",
                                   "no error", "99999"},
                    // Two short writes and then a full disk: the bytes that
                    // went in are put back, never a prefix of the new text.
                    InPlaceFailure{"DiskFullAfterTwoShortWritesOverALongerText", Call::Write,
                                   ENOSPC, false, 3, 2, "1234", "99999", "112 I/O error 112",
                                   "1234"},
                    InPlaceFailure{"DiskFullAfterTwoShortWritesOverAShorterText", Call::Write,
                                   ENOSPC, false, 3, 2, "123456789", "9999", "112 I/O error 112",
                                   "123456789"}),
    [](const testing::TestParamInfo<InPlaceFailure>& info) { return info.param.label; });

} // namespace
