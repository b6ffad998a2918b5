// Failures of single system calls that a real file system gives only rarely
// or at random (a full disk found at fsync, an I/O error, a short write, an
// interrupted call), injected at the system-call boundary: this program is
// linked with --wrap for read, write, fsync and rename, so the calls that the
// text-file code makes go through the wrappers below first.
#include "Exceptions.h"
#include "FileTestSupport.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_literals;
using filetest::Contents;
using filetest::ErrorOf;
using filetest::Put;
using filetest::Snapshot;

namespace {

enum class Call { None, Read, Write, FsyncFile, FsyncFolder, Rename };

// The fault to inject: the call it hits, the errno it fails with (0: it does
// not fail), and whether the hit call first fails once with EINTR and then
// moves at most one byte at a time.
struct Fault {
    Call call = Call::None;
    int error = 0;
    bool trickle = false;
    bool interrupted = false;
    int hits = 0;
};

Fault fault;

bool IsA(int fd, mode_t kind) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

bool Hits(Call call, int fd) {
    if (fault.call != call)
        return false;
    if (call == Call::Read || call == Call::Write || call == Call::FsyncFile)
        return IsA(fd, S_IFREG);
    if (call == Call::FsyncFolder)
        return IsA(fd, S_IFDIR);
    return true;
}

// Returns true when the call is to fail now, with errno set.
bool FailNow() {
    ++fault.hits;
    if (fault.trickle && !fault.interrupted) {
        fault.interrupted = true;
        errno = EINTR;
        return true;
    }
    if (fault.error != 0) {
        errno = fault.error;
        return true;
    }
    return false;
}

} // namespace

extern "C" {
ssize_t __real_read(int fd, void* buffer, size_t count);
ssize_t __real_write(int fd, const void* buffer, size_t count);
int __real_fsync(int fd);
int __real_rename(const char* from, const char* to);

ssize_t __wrap_read(int fd, void* buffer, size_t count) {
    if (Hits(Call::Read, fd)) {
        if (FailNow())
            return -1;
        if (fault.trickle && count > 1)
            count = 1;
    }
    return __real_read(fd, buffer, count);
}

ssize_t __wrap_write(int fd, const void* buffer, size_t count) {
    if (Hits(Call::Write, fd)) {
        if (FailNow())
            return -1;
        if (fault.trickle && count > 1)
            count = 1;
    }
    return __real_write(fd, buffer, count);
}

int __wrap_fsync(int fd) {
    if ((Hits(Call::FsyncFile, fd) || Hits(Call::FsyncFolder, fd)) && FailNow())
        return -1;
    return __real_fsync(fd);
}

int __wrap_rename(const char* from, const char* to) {
    if (Hits(Call::Rename, -1) && FailNow())
        return -1;
    return __real_rename(from, to);
}
}

namespace {

class InjectedFault : public filetest::TempFolderTest {
protected:
    void TearDown() override {
        fault = Fault{};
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
                    FailedSave{"DeniedOnRename", Call::Rename, EACCES, "5 File access denied"}),
    [](const testing::TestParamInfo<FailedSave>& info) { return info.param.label; });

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

} // namespace
