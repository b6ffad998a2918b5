// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The two state files as the game uses them: names taken in the current
// folder, conversion left to the caller, both files saved one after the
// other, and the takings merged with what other games saved meanwhile. How a
// file is read and replaced is test_textfile.cpp's.
#include "Exceptions.h"
#include "FileTestSupport.h"
#include "IntText.h"
#include "StateFiles.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using filetest::Contents;
using filetest::DropPrivileges;
using filetest::ErrorOf;
using filetest::InChild;
using filetest::LockHolder;
using filetest::Put;
using filetest::Snapshot;

namespace {

const std::string Denied = "5 File access denied";
const std::string Locked = "32 I/O error 32";
const std::string TooLong = "223 I/O error 223";

class StateFiles : public filetest::TempFolderTest {};

// ---- Reading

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

// ---- Writing both files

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

// ---- Saving the takings beside other games

struct Merge {
    std::string label;
    std::optional<std::string> current; // the file when the save begins; nullopt: none
    std::string base, text;
    std::string written;            // the file afterwards
    std::string error = "no error"; // what the save raised
};

void PrintTo(const Merge& c, std::ostream* os) {
    *os << c.label;
}

class TakingsMerge : public StateFiles, public testing::WithParamInterface<Merge> {};

TEST_P(TakingsMerge, KeepsWhatAnotherGameSaved) {
    const Merge& c = GetParam();
    if (c.current)
        Put(DataFileName, *c.current);
    EXPECT_EQ(ErrorOf([&c] { WriteTakingsText(DataFileName, c.base, c.text); }), c.error);
    EXPECT_TRUE(Contents(DataFileName) == c.written)
        << "holds " << Contents(DataFileName).substr(0, 40) << "...";
    EXPECT_EQ(Snapshot().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TakingsMerge,
    testing::Values(
        // Nobody else saved: the text goes down byte for byte.
        Merge{"Missing", std::nullopt, "0", "7", "7"}, Merge{"AsRead", " 7", " 7", " 7", " 7"},
        Merge{"AsReadThenPlayed", "$FF", "$FF", "260", "260"},
        Merge{"AsReadWithItsLineBreak", "5\r\nrest", "5", "9", "9"},
        // Another game saved meanwhile.
        Merge{"AnotherGameSaved", "10", "0", "7", "17"},
        Merge{"AnotherGameLost", "-4", "3", "5", "-2"},
        Merge{"AnotherGameSavedInHex", "$A", "0", "3", "13"},
        Merge{"SameValueOtherText", "7", " 7", " 7", "7"},
        Merge{"WrapsAtTheTop", "2147483647", "0", "1", "-2147483648"},
        Merge{"WrapsAtTheBottom", "-2147483648", "5", "4", "2147483647"},
        Merge{"FarApartWrap", "2147483000", "-2147483000", "2147483000", "2147481704"},
        // Nothing to add to: the text as it is.
        Merge{"NowNotAnInteger", "abc", "0", "7", "7"},
        Merge{"BaseNotAnInteger", "10", "abc", "5", "5"}, Merge{"NowEmpty", "", "0", "7", "7"},
        // Nothing to add: what was read goes back as it was read, and only
        // then; anything else is left as it is, its other lines too.
        Merge{"AsReadWithItsLineBreakNothingToAdd", "5\r\nrest", "5", "5", "5"},
        Merge{"NowNotAnIntegerNothingToAdd", "abc\nrest", "0", "0", "abc\nrest"},
        Merge{"ReadNotAnIntegerNothingToAdd", "abc\nrest", "abc", "abc", "abc\nrest"},
        Merge{"TextNotAnInteger", "10\nrest", "abc", "abc", "10\nrest"},
        Merge{"AnotherGameSavedNothingToAdd", "$A\nrest", "5", "5", "$A\nrest"},
        Merge{"LongestLineNothingToAdd", std::string(FirstLineLimit, '1') + "\nrest", "0", "0",
              std::string(FirstLineLimit, '1') + "\nrest"},
        // A first line that cannot be read is not written over.
        Merge{"NowOverlong", std::string(FirstLineLimit + 1, '1'), "0", "7",
              std::string(FirstLineLimit + 1, '1'), "223 I/O error 223"}),
    [](const testing::TestParamInfo<Merge>& info) { return info.param.label; });

// A file the player may write but not read: the takings, which must be
// read to be merged, leave it as it is with the read's code; a plain write
// needs no line and replaces it.
TEST_F(StateFiles, AFileThatMayNotBeReadIsMergedIntoNeverWrittenOver) {
    Put(DataFileName, "123", 0222);
    Put(SpreadFileName, "20", 0222);
    EXPECT_EQ(InChild([] {
                  if (std::string why = DropPrivileges(); !why.empty())
                      return why;
                  return ErrorOf([] { WriteTakingsText(DataFileName, "0", "7"); }) + ", " +
                         ErrorOf([] { CreateStateText(SpreadFileName, "0"); }) + ", " +
                         ErrorOf([] { WriteStateText(SpreadFileName, "19"); });
              }),
              Denied + ", " + Denied + ", no error");
    for (const char* name : {DataFileName, SpreadFileName})
        ASSERT_EQ(::chmod(name, 0644), 0) << name; // to read them here when not root
    EXPECT_EQ(Contents(DataFileName), "123");
    EXPECT_EQ(Contents(SpreadFileName), "19");
}

// Creating writes only where no file stands: none, or a link that leads
// nowhere, which is created through in its target's folder.
TEST_F(StateFiles, CreatingLeavesAFileThatStandsThere) {
    ASSERT_EQ(::mkdir("elsewhere", 0777), 0);
    ASSERT_EQ(::symlink("elsewhere/spread", SpreadFileName), 0);
    CreateStateText(SpreadFileName, "0");
    EXPECT_EQ(Contents("elsewhere/spread"), "0");
    CreateStateText(SpreadFileName, "-3");
    EXPECT_EQ(Contents("elsewhere/spread"), "0");
    Put(DataFileName, std::string(FirstLineLimit + 1, '1'));
    EXPECT_EQ(ErrorOf([] { CreateStateText(DataFileName, "0"); }), TooLong);
    EXPECT_EQ(Contents(DataFileName).size(), FirstLineLimit + 1);
}

// Eight games that all read "0" at start-up and took one coin each, saving
// at the same moment: the file ends with all eight coins.
TEST_F(StateFiles, GamesSavingAtOnceLoseNothing) {
    constexpr int Games = 8;
    for (int round = 0; round < 10; ++round) {
        Put(DataFileName, "0");
        int go[2];
        ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
        std::vector<pid_t> games;
        for (int game = 0; game < Games; ++game) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(go[1]);
                char c;
                (void)!::read(go[0], &c, 1); // returns when the parent lets all go
                const std::string outcome =
                    ErrorOf([] { WriteTakingsText(DataFileName, "0", "1"); });
                ::_exit(outcome == "no error" ? 0 : 1);
            }
            games.push_back(pid);
        }
        ::close(go[0]);
        ::close(go[1]);
        for (const pid_t pid : games) {
            int status = -1;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        EXPECT_EQ(Contents(DataFileName), std::to_string(Games)) << "round " << round;
        EXPECT_EQ(Snapshot().size(), 1u);
    }
}

// Another program holding the folder's lock is waited for a while, then the
// save fails and changes nothing; one that lets go in time is waited for.
TEST_F(StateFiles, ASaveWaitsForTheFolderLockAWhileOnly) {
    Put(DataFileName, "10");
    {
        LockHolder other(".", LOCK_EX);
        ASSERT_TRUE(other.Locked());
        const auto before = Snapshot();
        timespec start{};
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        EXPECT_EQ(ErrorOf([] { WriteTakingsText(DataFileName, "10", "11"); }), Locked);
        timespec end{};
        ::clock_gettime(CLOCK_MONOTONIC, &end);
        EXPECT_GE(end.tv_sec - start.tv_sec + (end.tv_nsec - start.tv_nsec) / 1e9,
                  LockWaitMilliseconds / 1000.0 - 0.01);
        EXPECT_EQ(Snapshot(), before);
    }
    LockHolder brief(".", LOCK_EX, 200);
    ASSERT_TRUE(brief.Locked());
    EXPECT_EQ(ErrorOf([] { WriteTakingsText(DataFileName, "10", "12"); }), "no error");
    EXPECT_EQ(Contents(DataFileName), "12");
}

} // namespace
