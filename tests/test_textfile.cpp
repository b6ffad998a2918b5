// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The text-file layer on real files: reading a first line, replacing a
// file's contents, and what stands where a name leads (links, files that are
// not plain files, locks held by other processes, failures of the system,
// saves killed half-way). The files are named as the game's two state files.
#include "Exceptions.h"
#include "FileTestSupport.h"
#include "IntText.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace std::string_literals;
using filetest::Contents;
using filetest::DropPrivileges;
using filetest::ErrorOf;
using filetest::InChild;
using filetest::LockHolder;
using filetest::ModeOf;
using filetest::Nobody;
using filetest::Put;
using filetest::Snapshot;

namespace {

// The game's names for its two files.
constexpr const char* DataFileName = "data.dm";
constexpr const char* SpreadFileName = "via.pb";

// Every byte value but the two that end or shorten a line.
std::string AllLineBytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        if (b != '\n' && b != '\r')
            bytes += static_cast<char>(b);
    return bytes;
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

// Sets or clears a file's immutable flag (chattr +i, -i). Returns "" or why
// it failed.
std::string SetImmutable(const std::string& name, bool on) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return name + ": " + std::strerror(errno);
    int flags = 0;
    std::string why;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        why = "FS_IOC_GETFLAGS: "s + std::strerror(errno);
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    if (why.empty() && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
        why = "FS_IOC_SETFLAGS: "s + std::strerror(errno);
    ::close(fd);
    return why;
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

class TextFiles : public filetest::TempFolderTest {};

// ---- Reading

struct ReadCase {
    std::string label;
    std::string bytes;
    std::string line;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.label;
}

class TextFileReading : public TextFiles, public testing::WithParamInterface<ReadCase> {};

TEST_P(TextFileReading, GivesTheFirstLineWithoutCarriageReturns) {
    Put(DataFileName, GetParam().bytes);
    EXPECT_EQ(ReadFirstLine(DataFileName), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TextFileReading,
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
        ReadCase{"LineFeedAtBoundary", std::string(4096, 'y') + "\n\n", std::string(4096, 'y')},
        ReadCase{"CrLfAcrossReadBuffers", std::string(65535, 'x') + "\r\ntail",
                 std::string(65535, 'x')},
        // The longest first line there may be, with and without its line break:
        // one mebibyte (the static_assert below). One byte more is refused
        // (TextFileFailure's OverlongLine rows).
        ReadCase{"LongestLine", std::string(FirstLineLimit, '7'), std::string(FirstLineLimit, '7')},
        ReadCase{"LongestLineThenCrLf", std::string(FirstLineLimit, '7') + "\r\n" + "9",
                 std::string(FirstLineLimit, '7')}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.label; });
static_assert(FirstLineLimit == 1048576, "the longest first line is one mebibyte");

TEST_F(TextFiles, ReadingSharesTheFileWithOtherReaders) {
    Put(DataFileName, "42\n");
    LockHolder reader(DataFileName, LOCK_SH);
    ASSERT_TRUE(reader.Locked());
    EXPECT_EQ(ReadFirstLine(DataFileName), "42");
}

// ---- Writing

// A save leaves exactly the text's bytes, over whatever the file held: no
// line break added, none taken away, no old byte left after them, and no
// temporary file. A text without a line break reads back as it was written.
struct WriteCase {
    std::string label;
    std::optional<std::string> old; // the file before the save; nullopt: none
    std::string text;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.label;
}

class TextFileWriting : public TextFiles, public testing::WithParamInterface<WriteCase> {};

TEST_P(TextFileWriting, LeavesExactlyTheTextsBytes) {
    const WriteCase& c = GetParam();
    if (c.old)
        Put(DataFileName, *c.old);
    ReplaceFileContents(DataFileName, c.text);
    EXPECT_EQ(Contents(DataFileName), c.text);
    if (c.text.find_first_of("\r\n") == std::string::npos) {
        EXPECT_EQ(ReadFirstLine(DataFileName), c.text);
    }
    EXPECT_EQ(Snapshot().size(), 1u) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextFileWriting,
    testing::Values(WriteCase{"WithoutLineBreak", std::nullopt, "-3"},
                    WriteCase{"OverALongerFile", "123456789\r\n987654321\r\n", "17"},
                    // Each text over the one before it.
                    WriteCase{"Empty", std::nullopt, ""}, WriteCase{"Zero", "", "0"},
                    WriteCase{"BlankAndDigit", "0", " 7"},
                    WriteCase{"Hexadecimal", " 7", "$FFFFFFFF"},
                    WriteCase{"AllOtherByteValues", "$FFFFFFFF", AllLineBytes()},
                    WriteCase{"Nuls", AllLineBytes(), "\0\0"s},
                    WriteCase{"HundredThousandDigits", "\0\0"s, std::string(100000, '9')},
                    WriteCase{"NotUtf8", std::string(100000, '9'), "\xff\xfe\x80"s},
                    // Line breaks inside a text are written as they are, too.
                    WriteCase{"LineBreakInside", "\xff\xfe\x80"s, "5\r\n6"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.label; });

TEST_F(TextFiles, ANewFileGetsTheUsualModeLessTheUmask) {
    const mode_t previous = ::umask(027);
    ReplaceFileContents(DataFileName, "1");
    ::umask(previous);
    EXPECT_EQ(ModeOf(DataFileName), 0640u);
}

// A write bit for anyone is enough: a 0464 file, which its owner may not
// write, is saved by its group and by root.
TEST_F(TextFiles, AFileOnlyItsGroupMayWriteIsSaved) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file to another owner and group";
    Put(DataFileName, "1", 0464);
    ASSERT_EQ(::chown(DataFileName, 4242, Nobody), 0);
    EXPECT_EQ(ErrorOf([] { ReplaceFileContents(DataFileName, "2"); }), "no error");
    EXPECT_EQ(Contents(DataFileName), "2");
    EXPECT_EQ(InChild([] {
                  const std::string why = DropPrivileges(); // now in the file's group
                  return why.empty() ? ErrorOf([] { ReplaceFileContents(DataFileName, "3"); })
                                     : why;
              }),
              "no error");
    EXPECT_EQ(Contents(DataFileName), "3");
}

// A folder that may be written but not read cannot be locked, listed or
// flushed: a save there goes without these, replaces the file and creates
// one anew, and leaves no temporary file.
TEST_F(TextFiles, AFolderThatMayNotBeReadIsStillSavedIn) {
    Put(DataFileName, "1", 0666);
    ASSERT_EQ(::chmod(".", 0333), 0);
    const std::string outcome = InChild([] {
        const std::string why = DropPrivileges();
        if (!why.empty())
            return why;
        const std::string saved = ErrorOf([] {
            ReplaceFileContents(DataFileName, "2");
            ReplaceFileContents(SpreadFileName, "3");
        });
        return saved + " " + ReadFirstLine(DataFileName);
    });
    ASSERT_EQ(::chmod(".", 0777), 0);
    EXPECT_EQ(outcome, "no error 2");
    EXPECT_EQ(Contents(DataFileName), "2");
    EXPECT_EQ(Contents(SpreadFileName), "3");
    EXPECT_EQ(Snapshot().size(), 2u);
}

TEST_F(TextFiles, ExistenceCountsEveryKindOfEntry) {
    EXPECT_FALSE(PathExists(DataFileName));
    EXPECT_FALSE(PathExists("missing/data.dm"));
    Put(DataFileName, "");
    EXPECT_TRUE(PathExists(DataFileName));
    ASSERT_EQ(::mkdir(SpreadFileName, 0755), 0);
    EXPECT_TRUE(PathExists(SpreadFileName));
    ASSERT_EQ(::symlink("nowhere", "link"), 0);
    EXPECT_TRUE(PathExists("link"));
    EXPECT_FALSE(PathExists("data.dm\0x"s));
}

// However few descriptors are left, a save either fails with "Too many open
// files" and changes nothing, or succeeds; with enough of them it succeeds.
TEST_F(TextFiles, RunningOutOfDescriptorsAtAnyStepChangesNothing) {
    Put(DataFileName, "old", 0640);
    const auto before = Snapshot();
    bool saved = false;
    for (int spare = 0; spare < 16 && !saved; ++spare) {
        const std::string outcome = InChild([spare] {
            return WithSpareDescriptors(
                spare, [](const void*) { ReplaceFileContents(DataFileName, "new"); }, nullptr);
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

struct Failure;

// How a failing attempt is made, and what it gave: "no error", the code and
// message raised, or "skip: why" where this machine cannot set the case up.
using Runner = std::string (*)(const Failure&);

struct Failure {
    std::string label;
    std::function<void()> prepare;
    Runner run;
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
        ReplaceFileContents(c.name, "456");
    else
        (void)ReadFirstLine(c.name);
}

// In this process, which must not keep a descriptor open.
std::string Here(const Failure& c) {
    const int descriptors = filetest::OpenDescriptors();
    std::string outcome = ErrorOf([&c] { Attempt(&c); });
    if (filetest::OpenDescriptors() != descriptors)
        outcome += " (and a descriptor was left open)";
    return outcome;
}

// In a child as uid/gid 65534 (or as the user, when not root).
std::string AsNobody(const Failure& c) {
    return InChild([&c] {
        const std::string why = DropPrivileges();
        return why.empty() ? ErrorOf([&c] { Attempt(&c); }) : why;
    });
}

// Here, while another process holds a flock of this kind on the file.
template <int Operation> std::string WhileLocked(const Failure& c) {
    LockHolder other(c.name, Operation);
    if (!other.Locked())
        return "another process could not lock " + c.name;
    return Here(c);
}
constexpr Runner LockedShared = WhileLocked<LOCK_SH>;
constexpr Runner LockedExclusive = WhileLocked<LOCK_EX>;

// In a child that may not open any descriptor.
std::string NoDescriptors(const Failure& c) {
    return InChild([&c] { return WithSpareDescriptors(0, Attempt, &c); });
}

// Here, with the file made immutable (chattr +i), as root.
std::string Immutable(const Failure& c) {
    if (std::string why = SetImmutable(c.name, true); !why.empty())
        return "skip: cannot make a file immutable here: " + why;
    const std::string outcome = ErrorOf([&c] { Attempt(&c); });
    const std::string after = SetImmutable(c.name, false);
    return after.empty() ? outcome : outcome + " (and " + after + ")";
}

class TextFileFailure : public TextFiles, public testing::WithParamInterface<Failure> {};

// Each failure raises its code and message and leaves the folder exactly as
// it was: old texts whole, nothing created, no temporary file.
TEST_P(TextFileFailure, RaisesItsErrorAndChangesNothing) {
    const Failure& c = GetParam();
    c.prepare();
    const auto before = Snapshot();
    const std::string outcome = c.run(c);
    if (outcome.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << outcome.substr(6);
    EXPECT_EQ(outcome, c.error);
    EXPECT_EQ(Snapshot(), before);
}

// A save on the folder's own disk: a 64 KiB tmpfs mounted over it in a
// child, then filled or made read-only.
enum class Disk { Full, ReadOnly };

struct DiskFailure {
    std::string label;
    void (*prepare)();
    Disk disk;
    std::string name;
    std::string error;
};

void PrintTo(const DiskFailure& c, std::ostream* os) {
    *os << c.label;
}

class MountedDiskFailure : public TextFiles, public testing::WithParamInterface<DiskFailure> {};

TEST_P(MountedDiskFailure, RaisesItsErrorAndChangesNothing) {
    const DiskFailure& c = GetParam();
    const std::string outcome = InChild([this, &c] {
        if (std::string why = MountSmallDisk(folder_); !why.empty())
            return "skip: " + why;
        c.prepare();
        if (c.disk == Disk::ReadOnly) {
            if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                return "skip: mount -o remount,ro: "s + std::strerror(errno);
        } else if (std::string why = FillDisk(); !why.empty()) {
            return why;
        }
        const auto before = Snapshot();
        std::string error = ErrorOf([&c] { ReplaceFileContents(c.name, "456"); });
        if (Snapshot() != before)
            error += " (and the folder changed)";
        return error;
    });
    if (outcome.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << "cannot mount a small file system here (" << outcome.substr(6)
                     << "); test_textfile_faults covers a full disk by injected failures";
    EXPECT_EQ(outcome, c.error);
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
void FolderReadOnlyHardLinked() {
    Put(DataFileName, "123", 0666);
    ASSERT_EQ(::link(DataFileName, "other.dm"), 0);
    ASSERT_EQ(::chmod(".", 0555), 0);
}
// The file in a folder that uid 65534 may not search.
void FolderNotSearchable() {
    ASSERT_EQ(::mkdir("closed", 0700), 0);
    Put("closed/data.dm", "123");
    ASSERT_EQ(::chmod("closed", 0600), 0);
}
void TakingsOverlong() {
    Put(DataFileName, std::string(FirstLineLimit + 1, '7') + "\n");
}
void TakingsOverlongWithoutLineBreak() {
    Put(DataFileName, std::string(FirstLineLimit + 1, '7'));
}

const std::string LongName(300, 'n');
const std::string NotFound = "2 File not found";
const std::string InvalidName = "3 Invalid filename";
const std::string TooMany = "4 Too many open files";
const std::string Denied = "5 File access denied";
const std::string Locked = "32 I/O error 32";
const std::string Full = "112 I/O error 112";
const std::string TooLong = "223 I/O error 223";

INSTANTIATE_TEST_SUITE_P(
    Causes, TextFileFailure,
    testing::Values(
        Failure{"MissingFileOnRead", Nothing, Here, false, DataFileName, NotFound},
        Failure{"FolderOnRead", TakingsFolder, Here, false, DataFileName, Denied},
        Failure{"FolderOnWrite", SpreadFolder, Here, true, SpreadFileName, Denied},
        Failure{"ReadOnlyFileOnWrite", TakingsReadOnly, AsNobody, true, DataFileName, Denied},
        // No write permission bit for anyone binds root too.
        Failure{"ReadOnlyFileOnWriteByAnyone", TakingsReadOnly, Here, true, DataFileName, Denied},
        Failure{"OverlongLineOnRead", TakingsOverlong, Here, false, DataFileName, TooLong},
        Failure{"OverlongLineWithoutLineBreakOnRead", TakingsOverlongWithoutLineBreak, Here, false,
                DataFileName, TooLong},
        Failure{"UnreadableFileOnRead", TakingsUnreadable, AsNobody, false, DataFileName, Denied},
        // Not "File not found": the file may well be there.
        Failure{"FolderNotSearchableOnRead", FolderNotSearchable, AsNobody, false, "closed/data.dm",
                Denied},
        // Only a rewrite in place could save here, and it would change the other name's
        // file too.
        Failure{"FolderNotWritableHardLinkedOnWrite", FolderReadOnlyHardLinked, AsNobody, true,
                DataFileName, Denied},
        Failure{"WrittenElsewhereOnRead", OldTakings, LockedExclusive, false, DataFileName, Locked},
        Failure{"ReadElsewhereOnWrite", OldSpread, LockedShared, true, SpreadFileName, Locked},
        Failure{"WrittenElsewhereOnWrite", OldTakings, LockedExclusive, true, DataFileName, Locked},
        Failure{"ImmutableFileOnWrite", OldTakings, Immutable, true, DataFileName, Denied},
        Failure{"TooManyOpenFilesOnRead", OldTakings, NoDescriptors, false, DataFileName, TooMany},
        Failure{"TooManyOpenFilesOnWrite", OldTakings, NoDescriptors, true, DataFileName, TooMany},
        Failure{"NameTooLongOnRead", Nothing, Here, false, LongName, InvalidName},
        Failure{"NameTooLongOnWrite", Nothing, Here, true, LongName, InvalidName},
        // A NUL would cut the name short and reach "data.dm" instead.
        Failure{"NulInNameOnRead", OldTakings, Here, false, "data.dm\0x"s, InvalidName},
        Failure{"NulInNameOnWrite", Nothing, Here, true, "data.dm\0x"s, InvalidName},
        Failure{"FileAsFolderOnRead", OldTakings, Here, false, "data.dm/via.pb", InvalidName},
        Failure{"MissingFolderOnWrite", Nothing, Here, true, "missing/via.pb", NotFound}),
    [](const testing::TestParamInfo<Failure>& info) { return info.param.label; });

INSTANTIATE_TEST_SUITE_P(
    Disks, MountedDiskFailure,
    testing::Values(
        DiskFailure{"FullDiskOverOldFile", OldTakings, Disk::Full, DataFileName, Full},
        DiskFailure{"FullDiskNewFile", Nothing, Disk::Full, SpreadFileName, Full},
        // The system's EROFS and EPERM: no "I/O error 30" or "I/O error 1".
        DiskFailure{"ReadOnlyMountOverOldFile", OldTakings, Disk::ReadOnly, DataFileName, Denied},
        DiskFailure{"ReadOnlyMountNewFile", Nothing, Disk::ReadOnly, SpreadFileName, Denied}),
    [](const testing::TestParamInfo<DiskFailure>& info) { return info.param.label; });

// A folder the player may not write takes no new file: the file the player
// may write is rewritten in place, whether the new text is longer or shorter.
TEST_F(TextFiles, AFolderThePlayerMayNotWriteIsSavedInPlace) {
    Put(DataFileName, "", 0666);
    struct stat before {};
    ASSERT_EQ(::stat(DataFileName, &before), 0);
    ASSERT_EQ(::chmod(".", 0555), 0);
    for (const std::string text : {"1234", "99", "-2147483648", "", "5\r\n6", "7"}) {
        EXPECT_EQ(InChild([&text] {
                      const std::string why = DropPrivileges();
                      return why.empty()
                                 ? ErrorOf([&text] { ReplaceFileContents(DataFileName, text); })
                                 : why;
                  }),
                  "no error");
        EXPECT_EQ(Contents(DataFileName), text);
    }
    struct stat after {};
    ASSERT_EQ(::stat(DataFileName, &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(Snapshot().size(), 1u);
}

// An immutable folder (chattr +i) refuses every new file with EPERM, root's
// too, while its file may still be written: the file is rewritten in place.
TEST_F(TextFiles, AnImmutableFolderIsSavedInPlace) {
    Put(DataFileName, "1234", 0644);
    struct stat before {};
    ASSERT_EQ(::stat(DataFileName, &before), 0);
    if (std::string why = SetImmutable(".", true); !why.empty())
        GTEST_SKIP() << "cannot make a folder immutable here: " << why;
    const std::string outcome = ErrorOf([] { ReplaceFileContents(DataFileName, "99"); });
    ASSERT_EQ(SetImmutable(".", false), "");
    EXPECT_EQ(outcome, "no error");
    EXPECT_EQ(Contents(DataFileName), "99");
    struct stat after {};
    ASSERT_EQ(::stat(DataFileName, &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Snapshot().size(), 1u);
}

TEST_F(TextFiles, AFileWithoutWriteBitsIsStillRead) {
    Put(DataFileName, "15", 0444);
    EXPECT_EQ(ReadFirstLine(DataFileName), "15");
    EXPECT_EQ(InChild([] {
                  const std::string why = DropPrivileges();
                  return why.empty() ? ReadFirstLine(DataFileName) : why;
              }),
              "15");
}

// ---- Files that are not plain files

// A descriptor kept open for writing on a FIFO, so that a reader would wait
// for bytes that never come.
int fifoWriter = -1;

void MakeFifo() {
    ASSERT_EQ(::mkfifo(DataFileName, 0666), 0);
}
void MakeFifoWithWriter() {
    MakeFifo();
    fifoWriter = ::open(DataFileName, O_RDWR | O_CLOEXEC);
    ASSERT_GE(fifoWriter, 0);
}
void MakeSocket() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, DataFileName);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}
void LinkToDevice() {
    const std::string why = filetest::MakeDevice("null", filetest::NullDevice());
    if (!why.empty())
        GTEST_SKIP() << why;
    ASSERT_EQ(::symlink("null", DataFileName), 0);
}
void LinkToFifo() {
    ASSERT_EQ(::mkfifo("pipe", 0666), 0);
    ASSERT_EQ(::symlink("pipe", DataFileName), 0);
}
void LinkToFolder() {
    ASSERT_EQ(::mkdir("folder", 0777), 0);
    ASSERT_EQ(::symlink("folder", DataFileName), 0);
}

struct Special {
    std::string label;
    void (*make)();
};

void PrintTo(const Special& c, std::ostream* os) {
    *os << c.label;
}

class NotAPlainFile : public TextFiles,
                      public testing::WithParamInterface<std::tuple<Special, bool>> {
protected:
    void TearDown() override {
        if (fifoWriter >= 0)
            ::close(std::exchange(fifoWriter, -1));
        TextFiles::TearDown();
    }
};

// Refused at once, reading or writing, and left as it is. The attempt runs in
// a child that an alarm ends, so that an attempt that waits fails the test.
TEST_P(NotAPlainFile, IsRefusedAtOnceAndLeftAlone) {
    const auto& [kind, write] = GetParam();
    kind.make();
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto before = Snapshot();
    const bool writing = write;
    EXPECT_EQ(InChild([writing] {
                  ::alarm(10);
                  return ErrorOf([writing] {
                      if (writing)
                          ReplaceFileContents(DataFileName, "5");
                      else
                          (void)ReadFirstLine(DataFileName);
                  });
              }),
              "5 File access denied");
    EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotAPlainFile,
    testing::Combine(testing::Values(Special{"FifoWithoutWriter", MakeFifo},
                                     Special{"FifoWhoseWriterNeverCloses", MakeFifoWithWriter},
                                     Special{"Socket", MakeSocket},
                                     Special{"LinkToADevice", LinkToDevice},
                                     Special{"LinkToAFifo", LinkToFifo},
                                     Special{"LinkToAFolder", LinkToFolder}),
                     testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<Special, bool>>& info) {
        return std::get<0>(info.param).label + (std::get<1>(info.param) ? "OnWrite" : "OnRead");
    });

// How many times the watched FIFO was opened since the last look.
int OpensSeen(int watch) {
    int opens = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            opens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    return opens;
}

// A FIFO behind a link is refused from what the link leads to, and never
// opened: an open could wake a writer waiting on the other side.
TEST_F(TextFiles, AFifoBehindALinkIsNeverOpened) {
    ASSERT_EQ(::mkfifo("pipe", 0666), 0);
    ASSERT_EQ(::symlink("pipe", DataFileName), 0);
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, "pipe", IN_OPEN), 0);
    const int probe = ::open("pipe", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    ::close(probe);
    ASSERT_EQ(OpensSeen(watch), 1) << "the watch does not see opens";

    EXPECT_EQ(ErrorOf([] { (void)ReadFirstLine(DataFileName); }), Denied);
    EXPECT_EQ(ErrorOf([] { ReplaceFileContents(DataFileName, "5"); }), Denied);
    EXPECT_EQ(ErrorOf([] {
                  ReplaceFileContents(DataFileName, [](const std::optional<std::string>&) {
                      return std::optional<std::string>("5");
                  });
              }),
              Denied);
    EXPECT_EQ(OpensSeen(watch), 0);
    ::close(watch);
}

// ---- Links

std::string LinkText(const std::string& name) {
    char target[4096];
    const ssize_t length = ::readlink(name.c_str(), target, sizeof target);
    return length < 0 ? "<no link>" : std::string(target, static_cast<std::size_t>(length));
}

// The names of a folder's entries.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test has a folder "elsewhere" holding the file "real.dm" with "41".
class LinkedTextFiles : public TextFiles {
protected:
    void SetUp() override {
        TextFiles::SetUp();
        ASSERT_EQ(::mkdir("elsewhere", 0777), 0);
        ASSERT_EQ(::chmod("elsewhere", 0777), 0);
        Put("elsewhere/real.dm", "41", 0646);
    }
};

struct Layout {
    std::string label;
    std::vector<std::pair<std::string, std::string>> links; // name, target
};

void PrintTo(const Layout& c, std::ostream* os) {
    *os << c.label;
}

class LinkLayouts : public LinkedTextFiles, public testing::WithParamInterface<Layout> {};

// Reading follows the links; writing replaces their last target in its own
// folder and leaves every link as it was.
TEST_P(LinkLayouts, AreReadAndSavedThrough) {
    for (const auto& [name, target] : GetParam().links) {
        const std::string text = target == "<absolute>" ? folder_ + "/elsewhere/real.dm" : target;
        ASSERT_EQ(::symlink(text.c_str(), name.c_str()), 0) << name;
    }
    EXPECT_EQ(ReadFirstLine(DataFileName), "41");
    std::vector<std::string> linkTexts;
    for (const auto& link : GetParam().links)
        linkTexts.push_back(LinkText(link.first));
    const auto here = Entries(".");
    const auto there = Entries("elsewhere");

    ReplaceFileContents(DataFileName, "42");
    EXPECT_EQ(Contents("elsewhere/real.dm"), "42");
    EXPECT_EQ(ModeOf("elsewhere/real.dm"), 0646u);
    for (std::size_t i = 0; i < linkTexts.size(); ++i)
        EXPECT_EQ(LinkText(GetParam().links[i].first), linkTexts[i]);
    EXPECT_EQ(Entries("."), here);
    EXPECT_EQ(Entries("elsewhere"), there);
    EXPECT_EQ(ReadFirstLine(DataFileName), "42");
}

INSTANTIATE_TEST_SUITE_P(Links, LinkLayouts,
                         testing::Values(Layout{"Relative", {{"data.dm", "elsewhere/real.dm"}}},
                                         Layout{"Absolute", {{"data.dm", "<absolute>"}}},
                                         // Each link's target is taken from the link's own folder.
                                         Layout{"Chain",
                                                {{"data.dm", "hop"},
                                                 {"hop", "elsewhere/hop"},
                                                 {"elsewhere/hop", "../elsewhere/real.dm"}}}),
                         [](const testing::TestParamInfo<Layout>& info) {
                             return info.param.label;
                         });

TEST_F(LinkedTextFiles, ALinkLeadingNowhere) {
    ASSERT_EQ(::symlink("elsewhere/none.dm", DataFileName), 0);
    EXPECT_EQ(ErrorOf([] { (void)ReadFirstLine(DataFileName); }), NotFound);
    // A save through it puts the file where the link leads.
    ReplaceFileContents(DataFileName, "7");
    EXPECT_EQ(LinkText(DataFileName), "elsewhere/none.dm");
    EXPECT_EQ(Contents("elsewhere/none.dm"), "7");
}

TEST_F(LinkedTextFiles, ALoopOfLinksGivesTheSystemsError) {
    ASSERT_EQ(::symlink("data.dm", DataFileName), 0);
    const std::string loop = "40 I/O error 40";
    EXPECT_EQ(ErrorOf([] { (void)ReadFirstLine(DataFileName); }), loop);
    EXPECT_EQ(ErrorOf([] { ReplaceFileContents(DataFileName, "1"); }), loop);
    EXPECT_EQ(LinkText(DataFileName), "data.dm");
}

// Forty links on the way are followed, as the system follows them; one more
// gives its error. Links to folders count with links to the file: "d1/" to
// "d<folders>/" lead to "elsewhere", and "data.dm" leads through "f1" to
// "f<files - 1>", whose target is "d1/real.dm" ("elsewhere/real.dm" when
// there are no folder links).
TEST_F(LinkedTextFiles, FortyLinksAreFollowedAndOneMoreIsNot) {
    struct Chain {
        int files;
        int folders;
        std::string read;
    };
    for (const Chain& c : {Chain{40, 0, "41"}, Chain{41, 0, "40 I/O error 40"}, Chain{20, 20, "41"},
                           Chain{20, 21, "40 I/O error 40"}}) {
        const std::string chain = std::to_string(c.files) + " + " + std::to_string(c.folders);
        ASSERT_EQ(::mkdir("chain", 0777), 0);
        for (int i = 1; i <= c.folders; ++i) {
            const std::string next = i == c.folders ? "../elsewhere" : "d" + std::to_string(i + 1);
            ASSERT_EQ(::symlink(next.c_str(), ("chain/d" + std::to_string(i)).c_str()), 0);
        }
        const std::string last = c.folders > 0 ? "d1/real.dm" : "../elsewhere/real.dm";
        for (int i = 1; i < c.files; ++i) {
            const std::string next = i == c.files - 1 ? last : "f" + std::to_string(i + 1);
            ASSERT_EQ(::symlink(next.c_str(), ("chain/f" + std::to_string(i)).c_str()), 0);
        }
        ASSERT_EQ(::symlink("chain/f1", DataFileName), 0);
        std::string read;
        const std::string error = ErrorOf([&read] { read = ReadFirstLine(DataFileName); });
        EXPECT_EQ(error == "no error" ? read : error, c.read) << chain;
        EXPECT_EQ(ErrorOf([] { ReplaceFileContents(DataFileName, "42"); }),
                  c.read == "41" ? "no error" : c.read)
            << chain;
        EXPECT_EQ(Contents("elsewhere/real.dm"), c.read == "41" ? "42" : "41") << chain;
        Put("elsewhere/real.dm", "41", 0646);
        ASSERT_EQ(::unlink(DataFileName), 0);
        std::filesystem::remove_all("chain");
    }
}

TEST_F(LinkedTextFiles, ATargetWithoutWriteBitsIsNotReplaced) {
    ASSERT_EQ(::chmod("elsewhere/real.dm", 0444), 0);
    ASSERT_EQ(::symlink("elsewhere/real.dm", DataFileName), 0);
    EXPECT_EQ(ReadFirstLine(DataFileName), "41");
    EXPECT_EQ(ErrorOf([] { ReplaceFileContents(DataFileName, "42"); }), Denied);
    EXPECT_EQ(Contents("elsewhere/real.dm"), "41");
}

// Who may own a link that is followed: the user running the program, or
// root. The owner of the folder a link stands in is no one special: that
// owner could otherwise aim the program at any file it may write. Root gives
// links and folders to uid 65534 to set each case up.
struct Ownership {
    std::string label;
    std::string name;        // the state file's name, a link
    void (*prepare)();       // makes the links
    bool asNobody;           // run as uid 65534
    std::string read, write; // outcomes
};

void PrintTo(const Ownership& c, std::ostream* os) {
    *os << c.label;
}

void GiveLink(const char* name) {
    ASSERT_EQ(::lchown(name, Nobody, Nobody), 0) << name;
}
void OtherUsersLink() {
    ASSERT_EQ(::symlink("elsewhere/real.dm", DataFileName), 0);
    GiveLink(DataFileName);
}
void OtherUsersLinkInTheChain() {
    ASSERT_EQ(::symlink("elsewhere/hop", DataFileName), 0);
    ASSERT_EQ(::symlink("real.dm", "elsewhere/hop"), 0);
    GiveLink("elsewhere/hop");
}
void FolderOwnersLink() {
    ASSERT_EQ(::mkdir("theirs", 0755), 0);
    ASSERT_EQ(::chown("theirs", Nobody, Nobody), 0);
    ASSERT_EQ(::symlink("../elsewhere/real.dm", "theirs/data.dm"), 0);
    GiveLink("theirs/data.dm");
}
void RootsLinkInRootsFolder() {
    ASSERT_EQ(::symlink("elsewhere/real.dm", DataFileName), 0);
}
void RootsLinkInAnotherUsersFolder() {
    ASSERT_EQ(::mkdir("theirs", 0755), 0);
    ASSERT_EQ(::chown("theirs", Nobody, Nobody), 0);
    ASSERT_EQ(::symlink("../elsewhere/real.dm", "theirs/data.dm"), 0);
}

class LinkOwners : public LinkedTextFiles, public testing::WithParamInterface<Ownership> {};

TEST_P(LinkOwners, DecideWhetherALinkIsFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give links to another user";
    const Ownership& c = GetParam();
    c.prepare();
    const auto here = Snapshot();
    const std::string name = c.name;
    const auto attempt = [name](bool write) {
        return ErrorOf([name, write] {
            if (write)
                ReplaceFileContents(name, "42");
            else if (ReadFirstLine(name) != "41")
                throw std::runtime_error("another text");
        });
    };
    const auto run = [&](bool write) {
        if (!c.asNobody)
            return attempt(write);
        return InChild([&attempt, write] {
            const std::string why = DropPrivileges();
            return why.empty() ? attempt(write) : why;
        });
    };
    EXPECT_EQ(run(false), c.read);
    EXPECT_EQ(run(true), c.write);
    if (c.write != "no error") {
        EXPECT_EQ(Snapshot(), here);
        EXPECT_EQ(Contents("elsewhere/real.dm"), "41");
    } else {
        EXPECT_EQ(Contents("elsewhere/real.dm"), "42");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkOwners,
    testing::Values(
        // Planted by another user in a folder that is not theirs.
        Ownership{"OtherUsersLink", DataFileName, OtherUsersLink, false, Denied, Denied},
        Ownership{"OtherUsersLinkInTheChain", DataFileName, OtherUsersLinkInTheChain, false, Denied,
                  Denied},
        // Planted by the owner of the folder it stands in.
        Ownership{"FolderOwnersLink", "theirs/data.dm", FolderOwnersLink, false, Denied, Denied},
        // Root's link in root's folder, followed by uid 65534.
        Ownership{"FolderOwnersLinkForAnotherUser", DataFileName, RootsLinkInRootsFolder, true,
                  "no error", "no error"},
        // The runner's own link, in a folder that another user owns.
        Ownership{"RootsOwnLinkInAnotherUsersFolder", "theirs/data.dm",
                  RootsLinkInAnotherUsersFolder, false, "no error", "no error"}),
    [](const testing::TestParamInfo<Ownership>& info) { return info.param.label; });

TEST_F(LinkedTextFiles, TheRunnersOwnLinkIsFollowedInAnotherUsersFolder) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user in a folder not theirs";
    EXPECT_EQ(InChild([] {
                  if (std::string why = DropPrivileges(); !why.empty())
                      return why;
                  if (::symlink("elsewhere/real.dm", DataFileName) != 0)
                      return "symlink: "s + std::strerror(errno);
                  const std::string read = ReadFirstLine(DataFileName);
                  return read + " " + ErrorOf([] { ReplaceFileContents(DataFileName, "42"); });
              }),
              "41 no error");
    EXPECT_EQ(Contents("elsewhere/real.dm"), "42");
}

// ---- Waiting for what other games hold

struct BriefLock {
    std::string label;
    const char* locked; // the file, or "." for the folder
    int operation;
    bool write;
};

void PrintTo(const BriefLock& c, std::ostream* os) {
    *os << c.label;
}

class BriefLocks : public TextFiles, public testing::WithParamInterface<BriefLock> {};

// A lock that another game lets go of within the wait is waited for, at
// start-up as at exit.
TEST_P(BriefLocks, AreWaitedFor) {
    const BriefLock& c = GetParam();
    Put(DataFileName, "10");
    LockHolder other(c.locked, c.operation, 300);
    ASSERT_TRUE(other.Locked());
    const bool write = c.write;
    EXPECT_EQ(ErrorOf([write] {
                  if (write)
                      ReplaceFileContents(DataFileName, "11");
                  else if (ReadFirstLine(DataFileName) != "10")
                      throw std::runtime_error("another text");
              }),
              "no error");
    EXPECT_EQ(Contents(DataFileName), write ? "11" : "10");
}

INSTANTIATE_TEST_SUITE_P(Holders, BriefLocks,
                         testing::Values(BriefLock{"SavingOnRead", DataFileName, LOCK_EX, false},
                                         BriefLock{"ReadingOnWrite", DataFileName, LOCK_SH, true},
                                         BriefLock{"SavingOnWrite", DataFileName, LOCK_EX, true},
                                         BriefLock{"SavingInTheFolderOnWrite", ".", LOCK_EX, true}),
                         [](const testing::TestParamInfo<BriefLock>& info) {
                             return info.param.label;
                         });

// One save waits for all its locks within one deadline: a folder lock let go
// after 1.5 s and a file lock after 3 s make it fail, where a deadline for
// each lock would have let it through.
TEST_F(TextFiles, OneDeadlineCoversEveryLockOfASave) {
    Put(DataFileName, "10");
    LockHolder folderLock(".", LOCK_EX, 1500);
    LockHolder fileLock(DataFileName, LOCK_SH, 3000);
    ASSERT_TRUE(folderLock.Locked());
    ASSERT_TRUE(fileLock.Locked());
    const auto before = Snapshot();
    EXPECT_EQ(ErrorOf([] { ReplaceFileContents(DataFileName, "11"); }), Locked);
    EXPECT_EQ(Snapshot(), before);
}

// What one side of a race met: how many calls, and each failure by its text.
struct RaceTally {
    int calls = 0;
    std::map<std::string, int> failures;

    std::string Text() const {
        std::string text = std::to_string(calls) + " calls";
        for (const auto& [what, count] : failures)
            text += ", " + std::to_string(count) + " x " + what;
        return text;
    }
};

// One call of a side: a save of a number, or a read that must give one.
void RaceCall(bool save, int round, RaceTally& tally) {
    ++tally.calls;
    const std::string outcome = ErrorOf([save, round] {
        if (save)
            ReplaceFileContents(DataFileName, std::to_string(round));
        else
            (void)StrToInt(ReadFirstLine(DataFileName));
    });
    if (outcome != "no error")
        ++tally.failures[outcome];
}

struct Race {
    std::string label;
    bool countedSaves; // the side that makes its rounds saves; the other reads
};

void PrintTo(const Race& c, std::ostream* os) {
    *os << c.label;
}

class RacingGames : public TextFiles, public testing::WithParamInterface<Race> {};

// A game starting while another saves, and one saving while another starts:
// two processes, one making its rounds while the other goes on in a loop
// until it is done. Neither side ever meets a lock it gives up on.
TEST_P(RacingGames, NeverGiveUpOnEachOthersLocks) {
    constexpr int Rounds = 2000;
    const bool countedSaves = GetParam().countedSaves;
    Put(DataFileName, "0");
    int stop[2];
    int result[2];
    ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(result, O_CLOEXEC), 0);
    const pid_t looping = ::fork();
    ASSERT_GE(looping, 0);
    if (looping == 0) {
        ::close(stop[1]);
        ::close(result[0]);
        RaceTally tally;
        for (int round = 0;; ++round) {
            RaceCall(!countedSaves, round, tally);
            pollfd done{stop[0], POLLIN, 0};
            if (::poll(&done, 1, 0) != 0)
                break;
        }
        const std::string text = tally.Text();
        (void)!::write(result[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(stop[0]);
    ::close(result[1]);
    RaceTally tally;
    for (int round = 0; round < Rounds; ++round)
        RaceCall(countedSaves, round, tally);
    ::close(stop[1]);
    std::string other;
    char buffer[4096];
    for (ssize_t got; (got = ::read(result[0], buffer, sizeof buffer)) > 0;)
        other.append(buffer, static_cast<std::size_t>(got));
    ::close(result[0]);
    ::waitpid(looping, nullptr, 0);
    EXPECT_EQ(tally.Text(), std::to_string(Rounds) + " calls")
        << (countedSaves ? "saves" : "reads") << " in rounds";
    EXPECT_EQ(other.find(','), std::string::npos)
        << (countedSaves ? "reads" : "saves") << " in a loop: " << other;
    EXPECT_NE(other.substr(0, 2), "0 ");
    EXPECT_EQ(Snapshot().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sides, RacingGames,
                         testing::Values(Race{"ReadsAgainstASavingLoop", false},
                                         Race{"SavesAgainstAReadingLoop", true}),
                         [](const testing::TestParamInfo<Race>& info) { return info.param.label; });

// ---- What killed saves leave behind

TEST_F(LinkedTextFiles, ASaveRemovesOnlyItsOwnUnlockedLeftovers) {
    const std::string bytes = "left";
    const std::vector<std::string> kept = {
        ".data.dm.0123456789ABCDEF", // not the pattern: upper case
        ".data.dm.0123456789abcde",  // 15 digits
        ".data.dm.0123456789abcdef0", "data.dm.0123456789abcdef",
        ".via.pb.0123456789abcdef",   ".data.dm.0123456789abcdeg"};
    for (const std::string& name : kept)
        Put(name, bytes);
    Put(".data.dm.0123456789abcdef", bytes);                  // an earlier save's, unlocked
    Put(".data.dm.fedcba9876543210", bytes);                  // a save at work, locked
    ASSERT_EQ(::mkdir(".data.dm.00000000000000aa", 0777), 0); // a folder
    ASSERT_EQ(::symlink("elsewhere/real.dm", ".data.dm.00000000000000bb"), 0);
    ASSERT_EQ(::mkfifo(".data.dm.00000000000000cc", 0666), 0); // no file: kept too
    Put(DataFileName, "1");
    LockHolder atWork(".data.dm.fedcba9876543210", LOCK_EX);
    ASSERT_TRUE(atWork.Locked());
    auto expected = Snapshot();
    expected.erase(".data.dm.0123456789abcdef");
    expected[DataFileName] = std::to_string(S_IFREG | 0644) + ":2";

    ReplaceFileContents(DataFileName, "2");
    EXPECT_EQ(Snapshot(), expected);
    EXPECT_EQ(Contents("elsewhere/real.dm"), "41");

    // Saving through a link tidies the target's folder.
    Put("elsewhere/.real.dm.0123456789abcdef", bytes);
    ASSERT_EQ(::symlink("elsewhere/real.dm", SpreadFileName), 0);
    ReplaceFileContents(SpreadFileName, "3");
    EXPECT_EQ(Entries("elsewhere"), std::vector<std::string>{"real.dm"});
}

// Watches the current folder and kills a child that saves a text as soon as
// the folder reports `trigger` for a name starting with `prefix`.
std::string KillDuringSave(int signal, std::uint32_t trigger, const std::string& prefix,
                           const std::string& text) {
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0 || ::inotify_add_watch(watch, ".", trigger) < 0)
        return "inotify: "s + std::strerror(errno);
    const pid_t saver = ::fork();
    if (saver == 0) {
        ReplaceFileContents(DataFileName, text);
        ::_exit(0);
    }
    bool killed = false;
    for (int waited = 0; !killed && waited < 10000;) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 10) == 0) {
            waited += 10;
            int status;
            if (::waitpid(saver, &status, WNOHANG) == saver)
                break; // ended before the folder said anything: nothing to kill
            continue;
        }
        alignas(inotify_event) char events[4096];
        const ssize_t got = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len > 0 &&
                std::string_view(event->name).substr(0, prefix.size()) == prefix && !killed) {
                ::kill(saver, signal);
                killed = true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    ::kill(saver, SIGKILL);
    ::waitpid(saver, nullptr, 0);
    return killed ? "killed" : "never saw the trigger";
}

struct Kill {
    std::string label;
    int signal;
    std::uint32_t trigger;
    std::string prefix;
};

void PrintTo(const Kill& c, std::ostream* os) {
    *os << c.label;
}

class KilledSave : public TextFiles, public testing::WithParamInterface<Kill> {};

// A kill landing anywhere inside the save leaves the state file whole, old or
// new, and whatever it leaves behind goes with the next save.
TEST_P(KilledSave, LeavesTheFileWholeAndTheNextSaveTidies) {
    const Kill& c = GetParam();
    const std::string old = "12345";
    Put(DataFileName, old);
    for (int round = 0; round < 10; ++round) {
        const std::string text = "-" + std::to_string(round);
        ASSERT_EQ(KillDuringSave(c.signal, c.trigger, c.prefix, text), "killed");
        const std::string now = Contents(DataFileName);
        EXPECT_TRUE(now == old || now == text) << "round " << round << ": " << now;
        ReplaceFileContents(DataFileName, old);
        EXPECT_EQ(Entries("."), std::vector<std::string>{DataFileName}) << "round " << round;
        EXPECT_EQ(Contents(DataFileName), old);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, KilledSave,
    testing::Values(Kill{"KillWhenTheFileIsOpened", SIGKILL, IN_OPEN, DataFileName},
                    Kill{"KillWhenTheTemporaryFileIsNamed", SIGKILL, IN_CREATE, ".data.dm."},
                    Kill{"TerminateWhenTheFileIsOpened", SIGTERM, IN_OPEN, DataFileName},
                    Kill{"TerminateWhenTheTemporaryFileIsNamed", SIGTERM, IN_CREATE, ".data.dm."}),
    [](const testing::TestParamInfo<Kill>& info) { return info.param.label; });

} // namespace
