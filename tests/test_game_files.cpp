// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The game's start-up and exit against state files that somebody else
// tampers with, and against a save that fails after the new file has its
// name. This program is linked with --wrap=fsync, so that the flush of a
// folder can be made to fail.
#include "ErrorBoxHook.h"
#include "FileTestSupport.h"
#include "GameTestSupport.h"
#include "InputBox.h"
#include "QtTestSupport.h"
#include "Random.h"
#include "Rules.h"
#include "TextConversion.h"
#include "Unit1.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_literals;
using filetest::Contents;
using filetest::InChild;
using filetest::Put;

namespace {

// While set, every fsync of a folder fails with this errno.
int folderFlushError = 0;
int folderFlushes = 0;

} // namespace

extern "C" {
int __real_fsync(int fd);

int __wrap_fsync(int fd) {
    struct stat info {};
    if (folderFlushError != 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ++folderFlushes;
        errno = folderFlushError;
        return -1;
    }
    return __real_fsync(fd);
}
}

namespace {

using gametest::GameTest;
using gametest::LosingSeed;

[[maybe_unused]] testing::Environment* const application =
    qttest::UseApplication({.name = "Tambrel"});

// The user who owns the folder the game is played in, and plants links there.
constexpr uid_t FolderOwner = 4242;

// The game's fixture, with the flush of folders working again after each
// test.
class GameFiles : public GameTest {
protected:
    void TearDown() override {
        folderFlushError = 0;
        folderFlushes = 0;
        GameTest::TearDown();
    }
};

// ---- A save that fails after the new file has its name

// The takings are in the file once it has its name: when the flush of the
// folder fails after that, the failure is still shown and the window stays
// open, but the next press adds nothing more.
TEST_F(GameFiles, AFailedFolderFlushAfterTheRenameCountsTheTakingsOnce) {
    Put("data.dm", "100");
    Put("via.pb", "20");
    Tchis& w = Start();
    RandSeed = LosingSeed;
    w.Button1->click();
    ASSERT_EQ(FieldToBytes(w.Edit2->text()), "101");

    folderFlushError = EIO;
    w.Button2->click();
    ASSERT_GT(folderFlushes, 0);
    EXPECT_EQ(boxes_, std::vector<QString>{"I/O error 31."});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Contents("data.dm"), "101");

    folderFlushError = 0;
    w.Button2->click();
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Contents("data.dm"), "101");
    EXPECT_EQ(Contents("via.pb"), "20");
}

// ---- Links planted by the owner of the folder

// Root plays in a folder that user 4242 owns. A file only root may read,
// three lines in a folder only root may enter, is what 4242 aims links at.
class PlantedLinks : public GameFiles {
protected:
    void SetUp() override {
        GameFiles::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to play in a folder that another user owns";
        ASSERT_EQ(::mkdir("secret", 0700), 0);
        Put("secret/keys", "line1\nline2\nline3\n", 0600);
        secret_ = folder_ + "/secret/keys";
        ASSERT_EQ(::mkdir("play", 0755), 0);
        ASSERT_EQ(::chown("play", FolderOwner, FolderOwner), 0);
        ASSERT_EQ(::chdir("play"), 0);
    }

    // As the folder's owner: puts a link to the secret file in place of `name`.
    std::string Plant(const char* name) {
        const std::string target = secret_;
        return InChild([target, name] {
            if (::setgroups(0, nullptr) != 0 ||
                ::setresgid(FolderOwner, FolderOwner, FolderOwner) ||
                ::setresuid(FolderOwner, FolderOwner, FolderOwner) != 0)
                return "cannot become uid 4242: "s + std::strerror(errno);
            const std::string planted = name + ".planted"s;
            if (::symlink(target.c_str(), planted.c_str()) != 0 ||
                ::rename(planted.c_str(), name) != 0)
                return "cannot plant: "s + std::strerror(errno);
            return "planted"s;
        });
    }

    std::string Secret() const { return Contents(secret_); }

    std::string secret_;
};

TEST_F(PlantedLinks, StartUpReadsNothingThroughTheOwnersLink) {
    Put("data.dm", "100");
    ASSERT_EQ(Plant("via.pb"), "planted");
    Tchis& w = Start();
    EXPECT_EQ(boxes_, std::vector<QString>{"File access denied."});
    w.Button2->click();
    EXPECT_EQ(Secret(), "line1\nline2\nline3\n");
    EXPECT_EQ(Contents("data.dm"), "100");
}

TEST_F(PlantedLinks, ExitWritesNothingThroughALinkSwappedInAfterStartUp) {
    Put("data.dm", "100");
    Put("via.pb", "20");
    Tchis& w = Start();
    ASSERT_TRUE(boxes_.empty());
    ASSERT_EQ(Plant("data.dm"), "planted");
    w.Button2->click();
    EXPECT_EQ(boxes_, std::vector<QString>{"File access denied."});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Secret(), "line1\nline2\nline3\n");
    EXPECT_TRUE(std::filesystem::is_symlink("data.dm"));
    EXPECT_EQ(Contents("via.pb"), "20");
}

// Root's own link in that folder is followed, as the player's own always is.
TEST_F(PlantedLinks, ThePlayersOwnLinkStillSavesThrough) {
    Put("../mine.dm", "100");
    ASSERT_EQ(::symlink((folder_ + "/mine.dm").c_str(), "data.dm"), 0);
    Put("via.pb", "20");
    Tchis& w = Start();
    ASSERT_TRUE(boxes_.empty());
    RandSeed = LosingSeed;
    w.Button1->click();
    w.Button2->click();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Contents("../mine.dm"), "101");
    EXPECT_TRUE(std::filesystem::is_symlink("data.dm"));
}

} // namespace
