#include "Exceptions.h"
#include "FileTestSupport.h"
#include "IntText.h"
#include "StateFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::string_literals;
using filetest::Contents;
using filetest::ErrorOf;
using filetest::InChild;
using filetest::ModeOf;
using filetest::Put;
using filetest::Snapshot;

namespace {

constexpr uid_t Nobody = 65534;

// Every byte value but the two that end or shorten a line.
std::string AllLineBytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        if (b != '\n' && b != '\r')
            bytes += static_cast<char>(b);
    return bytes;
}

// Another process that holds a flock on a file until released.
class LockHolder {
public:
    LockHolder(const std::string& name, int operation) {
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

// In a child: become the unprivileged user when running as root (root would
// pass every permission check). Returns an empty text or why it failed.
std::string DropPrivileges() {
    if (::geteuid() != 0)
        return "";
    if (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0 ||
        ::setresuid(Nobody, Nobody, Nobody) != 0)
        return "cannot become uid 65534: "s + std::strerror(errno);
    return "";
}

// Runs the operation while only `spare` more descriptors may be opened, and
// tells how it ended, like ErrorOf. The limit is lifted again before the
// error is looked at: the sanitizers need descriptors of their own to check
// a member call. (The probe opens "/" rather than duplicating fd 0, which CI
// may have closed.)
std::string WithSpareDescriptors(int spare, void (*operation)(const void*), const void* data) {
    const int probe = ::open("/", O_RDONLY | O_CLOEXEC);
    if (probe < 0)
        return "probe: "s + std::strerror(errno);
    ::close(probe);
    rlimit usual{};
    if (::getrlimit(RLIMIT_NOFILE, &usual) != 0)
        return "getrlimit: "s + std::strerror(errno);
    const rlimit few{static_cast<rlim_t>(probe + spare), usual.rlim_max};
    if (::setrlimit(RLIMIT_NOFILE, &few) != 0)
        return "setrlimit: "s + std::strerror(errno);
    try {
        operation(data);
    } catch (const EInOutError& e) {
        ::setrlimit(RLIMIT_NOFILE, &usual);
        return std::to_string(e.ErrorCode) + " " + e.Message();
    } catch (...) {
        ::setrlimit(RLIMIT_NOFILE, &usual);
        return "another exception";
    }
    ::setrlimit(RLIMIT_NOFILE, &usual);
    return "no error";
}

bool WriteWhole(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// In a child: a private mount of a 64 KiB tmpfs over the current folder, made
// the current folder again. As root in a mount namespace of its own; else in
// a user namespace, where the user may mount. Returns "" or why it failed.
std::string MountSmallDisk(const std::string& folder) {
    const bool separated = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0;
    if (!separated) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return "unshare: "s + std::strerror(errno);
        if (!WriteWhole("/proc/self/setgroups", "deny") ||
            !WriteWhole("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteWhole("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return "cannot map the user namespace";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "mount --make-rprivate: "s + std::strerror(errno);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0)
        return "mount tmpfs: "s + std::strerror(errno);
    if (::chdir(folder.c_str()) != 0)
        return "chdir: "s + std::strerror(errno);
    return "";
}

// Fills the disk of the current folder with a file of its own.
std::string FillDisk() {
    const int fd = ::open("filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return "filler: "s + std::strerror(errno);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const int error = errno;
    ::close(fd);
    return error == ENOSPC ? "" : "filling: "s + std::strerror(error);
}

class StateFiles : public filetest::TempFolderTest {};

// ---- Reading

struct ReadCase {
    std::string label;
    std::string bytes;
    std::string line;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.label;
}

class StateFileReading : public StateFiles, public testing::WithParamInterface<ReadCase> {};

TEST_P(StateFileReading, GivesTheFirstLineWithoutCarriageReturns) {
    Put(DataFileName, GetParam().bytes);
    EXPECT_EQ(ReadStateText(DataFileName), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StateFileReading,
    testing::Values(
        ReadCase{"NoLineBreak", "15", "15"}, ReadCase{"CrLfThenMore", "15\r\n99", "15"},
        ReadCase{"Empty", "", ""}, ReadCase{"BlankAndDigit", " 7", " 7"},
        ReadCase{"CarriageReturnInside", "1\r5\n", "15"}, ReadCase{"LineFeedOnly", "20\n", "20"},
        ReadCase{"EmptyFirstLine", "\n15", ""}, ReadCase{"CrLfOnly", "\r\n", ""},
        ReadCase{"CarriageReturnsEverywhere", "\ra\rb\r\rc\r", "abc"},
        ReadCase{"TextAfterLineFeedHasCarriageReturns", "8\nx\r\ny", "8"},
        ReadCase{"AllOtherByteValues", AllLineBytes() + "\r\nrest", AllLineBytes()},
        ReadCase{"NulInside",
                 "1\0"
                 "2\n"s,
                 "1\0"
                 "2"s},
        ReadCase{"HundredThousandDigits", std::string(100000, '7'), std::string(100000, '7')},
        ReadCase{"LongLineThenMore", std::string(70000, '1') + "\n" + "2", std::string(70000, '1')},
        // Carriage return and line feed on either side of a 4 KiB boundary.
        ReadCase{"CrLfAcrossBoundary", std::string(4095, 'x') + "\r\ntail", std::string(4095, 'x')},
        ReadCase{"LineFeedAtBoundary", std::string(4096, 'y') + "\n\n", std::string(4096, 'y')}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.label; });

TEST_F(StateFiles, ReadsTheSpreadFileTooAndLeavesConversionToTheCaller) {
    Put(SpreadFileName, "$14\r\n");
    EXPECT_EQ(StrToInt(ReadStateText(SpreadFileName)), 20);
    Put(DataFileName, " 7");
    EXPECT_EQ(StrToInt(ReadStateText(DataFileName)), 7);
    Put(DataFileName, "");
    const int before = filetest::OpenDescriptors();
    try {
        StrToInt(ReadStateText(DataFileName));
        ADD_FAILURE() << "an empty text converted";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'' is not a valid integer value");
    }
    EXPECT_EQ(filetest::OpenDescriptors(), before);
}

TEST_F(StateFiles, ReadingSharesTheFileWithOtherReaders) {
    Put(DataFileName, "42\n");
    LockHolder reader(DataFileName, LOCK_SH);
    ASSERT_TRUE(reader.Locked());
    EXPECT_EQ(ReadStateText(DataFileName), "42");
}

TEST_F(StateFiles, NamesAreTakenInTheCurrentFolderAtTheMomentOfUse) {
    Put(DataFileName, "1");
    ASSERT_EQ(::mkdir("other", 0777), 0);
    Put("other/data.dm", "2");
    ASSERT_EQ(::chdir("other"), 0);
    EXPECT_EQ(ReadStateText(DataFileName), "2");
    WriteStateText(SpreadFileName, "3");
    ASSERT_EQ(::chdir(".."), 0);
    EXPECT_FALSE(StateFileExists(SpreadFileName));
    EXPECT_EQ(Contents("other/via.pb"), "3");
}

// ---- Writing

TEST_F(StateFiles, WritesExactlyTheTextWithoutLineBreak) {
    WriteStateText(SpreadFileName, "-3");
    EXPECT_EQ(Contents(SpreadFileName), "-3");
    EXPECT_EQ(Snapshot().size(), 1u) << "a temporary file was left behind";
}

TEST_F(StateFiles, WritingOverALongerFileLeavesOnlyTheNewText) {
    Put(DataFileName, "123456789\r\n987654321\r\n");
    WriteStateText(DataFileName, "17");
    EXPECT_EQ(Contents(DataFileName), "17");
    EXPECT_EQ(Snapshot().size(), 1u);
}

TEST_F(StateFiles, WrittenTextsGoBackToDiskByteForByte) {
    const std::vector<std::string> texts = {"",
                                            "0",
                                            " 7",
                                            "$FFFFFFFF",
                                            AllLineBytes(),
                                            "\0\0"s,
                                            std::string(100000, '9'),
                                            "\xff\xfe\x80"s};
    for (const std::string& text : texts) {
        WriteStateText(DataFileName, text);
        EXPECT_EQ(Contents(DataFileName), text);
        EXPECT_EQ(ReadStateText(DataFileName), text);
    }
    // Line breaks inside a text are written as they are, too.
    WriteStateText(DataFileName, "5\r\n6");
    EXPECT_EQ(Contents(DataFileName), "5\r\n6");
    EXPECT_EQ(Snapshot().size(), 1u);
}

TEST_F(StateFiles, AReplacedFileKeepsItsPermissionBits) {
    Put(DataFileName, "1", 0640);
    WriteStateText(DataFileName, "2");
    EXPECT_EQ(ModeOf(DataFileName), 0640u);
    Put(SpreadFileName, "1", 0606);
    WriteStateText(SpreadFileName, "2");
    EXPECT_EQ(ModeOf(SpreadFileName), 0606u);
}

TEST_F(StateFiles, ANewFileGetsTheUsualModeLessTheUmask) {
    const mode_t previous = ::umask(027);
    WriteStateText(DataFileName, "1");
    ::umask(previous);
    EXPECT_EQ(ModeOf(DataFileName), 0640u);
}

TEST_F(StateFiles, RootReplacingAnotherUsersFileKeepsItsOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    Put(DataFileName, "1");
    ASSERT_EQ(::chown(DataFileName, Nobody, Nobody), 0);
    WriteStateText(DataFileName, "2");
    struct stat info {};
    ASSERT_EQ(::stat(DataFileName, &info), 0);
    EXPECT_EQ(info.st_uid, Nobody);
    EXPECT_EQ(info.st_gid, Nobody);
    // So that user may still save there.
    EXPECT_EQ(InChild([] {
                  const std::string why = DropPrivileges();
                  return why.empty() ? ErrorOf([] { WriteStateText(DataFileName, "3"); }) : why;
              }),
              "no error");
    EXPECT_EQ(Contents(DataFileName), "3");
}

TEST_F(StateFiles, ExistenceCountsEveryKindOfEntry) {
    EXPECT_FALSE(StateFileExists(DataFileName));
    EXPECT_FALSE(StateFileExists("missing/data.dm"));
    Put(DataFileName, "");
    EXPECT_TRUE(StateFileExists(DataFileName));
    ASSERT_EQ(::mkdir(SpreadFileName, 0755), 0);
    EXPECT_TRUE(StateFileExists(SpreadFileName));
    ASSERT_EQ(::symlink("nowhere", "link"), 0);
    EXPECT_TRUE(StateFileExists("link"));
    EXPECT_FALSE(StateFileExists("data.dm\0x"s));
}

// What was saved stays saved when the next file fails, the failing file keeps
// its old text, and nothing stays open that would stop a second attempt.
TEST_F(StateFiles, AFailedSecondFileKeepsTheFirstAndCanBeRetried) {
    Put(DataFileName, "100");
    Put(SpreadFileName, "20");
    {
        LockHolder other(SpreadFileName, LOCK_SH);
        ASSERT_TRUE(other.Locked());
        WriteStateText(DataFileName, "101");
        EXPECT_EQ(ErrorOf([] { WriteStateText(SpreadFileName, "19"); }), "32 I/O error 32");
        EXPECT_EQ(Contents(DataFileName), "101");
        EXPECT_EQ(Contents(SpreadFileName), "20");
        EXPECT_EQ(Snapshot().size(), 2u);
    }
    WriteStateText(DataFileName, "101");
    WriteStateText(SpreadFileName, "19");
    EXPECT_EQ(Contents(SpreadFileName), "19");
    EXPECT_EQ(Snapshot().size(), 2u);
}

// However few descriptors are left, a save either fails with "Too many open
// files" and changes nothing, or succeeds; with enough of them it succeeds.
TEST_F(StateFiles, RunningOutOfDescriptorsAtAnyStepChangesNothing) {
    Put(DataFileName, "old", 0640);
    const auto before = Snapshot();
    bool saved = false;
    for (int spare = 0; spare < 16 && !saved; ++spare) {
        const std::string outcome = InChild([spare] {
            return WithSpareDescriptors(
                spare, [](const void*) { WriteStateText(DataFileName, "new"); }, nullptr);
        });
        if (outcome == "no error") {
            saved = true;
            EXPECT_EQ(Contents(DataFileName), "new");
            EXPECT_EQ(ModeOf(DataFileName), 0640u);
            EXPECT_EQ(Snapshot().size(), 1u);
        } else {
            EXPECT_EQ(outcome, "4 Too many open files") << spare << " spare descriptors";
            EXPECT_EQ(Snapshot(), before) << spare << " spare descriptors";
        }
    }
    EXPECT_TRUE(saved);
}

// ---- Failures

enum class Where {
    Here,            // in this process, which must not keep a descriptor open
    AsNobody,        // in a child as uid/gid 65534 (or as the user, when not root)
    LockedShared,    // while another process holds a shared flock on the file
    LockedExclusive, // while another process holds an exclusive flock on it
    NoDescriptors,   // in a child that may not open any descriptor
    FullDisk,        // in a child, on a full 64 KiB tmpfs mounted over the folder
};

struct Failure {
    std::string label;
    std::function<void()> prepare;
    Where where;
    bool write;
    std::string name;
    std::string error;
};

void PrintTo(const Failure& c, std::ostream* os) {
    *os << c.label;
}

void Attempt(const void* data) {
    const Failure& c = *static_cast<const Failure*>(data);
    if (c.write)
        WriteStateText(c.name, "456");
    else
        (void)ReadStateText(c.name);
}

class StateFileFailure : public StateFiles, public testing::WithParamInterface<Failure> {};

// Each failure raises its code and message and leaves the folder exactly as
// it was: old texts whole, nothing created, no temporary file.
TEST_P(StateFileFailure, RaisesItsErrorAndChangesNothing) {
    const Failure& c = GetParam();
    if (c.where == Where::FullDisk) {
        const std::string outcome = InChild([this, &c] {
            if (std::string why = MountSmallDisk(folder_); !why.empty())
                return "skip: " + why;
            c.prepare();
            if (std::string why = FillDisk(); !why.empty())
                return why;
            const auto before = Snapshot();
            std::string error = ErrorOf([&c] { Attempt(&c); });
            if (Snapshot() != before)
                error += " (and the folder changed)";
            return error;
        });
        if (outcome.rfind("skip: ", 0) == 0)
            GTEST_SKIP() << "cannot mount a small file system here (" << outcome.substr(6)
                         << "); test_textfile_faults covers a full disk by injected failures";
        EXPECT_EQ(outcome, c.error);
        return;
    }

    c.prepare();
    const auto before = Snapshot();
    std::string outcome;
    switch (c.where) {
    case Where::Here:
    case Where::LockedShared:
    case Where::LockedExclusive: {
        std::optional<LockHolder> other;
        if (c.where != Where::Here) {
            other.emplace(c.name, c.where == Where::LockedShared ? LOCK_SH : LOCK_EX);
            ASSERT_TRUE(other->Locked());
        }
        const int descriptors = filetest::OpenDescriptors();
        outcome = ErrorOf([&c] { Attempt(&c); });
        EXPECT_EQ(filetest::OpenDescriptors(), descriptors) << "a descriptor was left open";
        break;
    }
    case Where::AsNobody:
        outcome = InChild([&c] {
            const std::string why = DropPrivileges();
            return why.empty() ? ErrorOf([&c] { Attempt(&c); }) : why;
        });
        break;
    case Where::NoDescriptors:
        outcome = InChild([&c] { return WithSpareDescriptors(0, Attempt, &c); });
        break;
    case Where::FullDisk:
        break;
    }
    EXPECT_EQ(outcome, c.error);
    EXPECT_EQ(Snapshot(), before);
}

void Nothing() {}
void OldTakings() {
    Put(DataFileName, "123");
}
void OldSpread() {
    Put(SpreadFileName, "20");
}
void TakingsReadOnly() {
    Put(DataFileName, "123", 0444);
}
void TakingsUnreadable() {
    Put(DataFileName, "123", 0200);
}
void TakingsFolder() {
    ASSERT_EQ(::mkdir(DataFileName, 0777), 0);
}
void SpreadFolder() {
    ASSERT_EQ(::mkdir(SpreadFileName, 0777), 0);
}
void FolderReadOnly() {
    Put(DataFileName, "123", 0666);
    ASSERT_EQ(::chmod(".", 0555), 0);
}

const std::string LongName(300, 'n');
const std::string NotFound = "2 File not found";
const std::string InvalidName = "3 Invalid filename";
const std::string TooMany = "4 Too many open files";
const std::string Denied = "5 File access denied";
const std::string Locked = "32 I/O error 32";
const std::string Full = "112 I/O error 112";

INSTANTIATE_TEST_SUITE_P(
    Causes, StateFileFailure,
    testing::Values(
        Failure{"MissingFileOnRead", Nothing, Where::Here, false, DataFileName, NotFound},
        Failure{"FolderOnRead", TakingsFolder, Where::Here, false, DataFileName, Denied},
        Failure{"FolderOnWrite", SpreadFolder, Where::Here, true, SpreadFileName, Denied},
        Failure{"ReadOnlyFileOnWrite", TakingsReadOnly, Where::AsNobody, true, DataFileName,
                Denied},
        Failure{"UnreadableFileOnRead", TakingsUnreadable, Where::AsNobody, false, DataFileName,
                Denied},
        Failure{"FolderNotWritableOnWrite", FolderReadOnly, Where::AsNobody, true, DataFileName,
                Denied},
        Failure{"WrittenElsewhereOnRead", OldTakings, Where::LockedExclusive, false, DataFileName,
                Locked},
        Failure{"ReadElsewhereOnWrite", OldSpread, Where::LockedShared, true, SpreadFileName,
                Locked},
        Failure{"WrittenElsewhereOnWrite", OldTakings, Where::LockedExclusive, true, DataFileName,
                Locked},
        Failure{"FullDiskOverOldFile", OldTakings, Where::FullDisk, true, DataFileName, Full},
        Failure{"FullDiskNewFile", Nothing, Where::FullDisk, true, SpreadFileName, Full},
        Failure{"TooManyOpenFilesOnRead", OldTakings, Where::NoDescriptors, false, DataFileName,
                TooMany},
        Failure{"TooManyOpenFilesOnWrite", OldTakings, Where::NoDescriptors, true, DataFileName,
                TooMany},
        Failure{"NameTooLongOnRead", Nothing, Where::Here, false, LongName, InvalidName},
        Failure{"NameTooLongOnWrite", Nothing, Where::Here, true, LongName, InvalidName},
        // A NUL would cut the name short and reach "data.dm" instead.
        Failure{"NulInNameOnRead", OldTakings, Where::Here, false, "data.dm\0x"s, InvalidName},
        Failure{"NulInNameOnWrite", Nothing, Where::Here, true, "data.dm\0x"s, InvalidName},
        Failure{"FileAsFolderOnRead", OldTakings, Where::Here, false, "data.dm/via.pb",
                InvalidName},
        Failure{"MissingFolderOnWrite", Nothing, Where::Here, true, "missing/via.pb", NotFound}),
    [](const testing::TestParamInfo<Failure>& info) { return info.param.label; });

} // namespace
