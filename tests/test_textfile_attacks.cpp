// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Saving and reading state files against what another user, the disk and the
// file system do meanwhile: another user (uid 4242) who may write the folder
// and swaps its entries for links, opens temporary files or holds locks; a
// full disk (a small ext4 image, loop-mounted); a file system without
// unnamed files (bindfs, a FUSE file system); and folders the player may
// write but not read. Everything runs with real processes, users and mounts.
// Mounts are made in child processes, each in a mount namespace of its own,
// so that they go with the child. A case that needs what this machine lacks
// (root, a loop device, FUSE, a tool) skips, saying why.
#include "Exceptions.h"
#include "FileTestSupport.h"
#include "StateFiles.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/loop.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace std::string_literals;
using filetest::Contents;
using filetest::DropPrivileges;
using filetest::ErrorOf;
using filetest::InChild;
using filetest::ModeOf;
using filetest::Nobody;
using filetest::Put;

namespace {

using filetest::IsSkip;
using filetest::Shell;

// The other user, who may write the player's folder.
constexpr uid_t Attacker = 4242;

bool Have(const std::string& tool) {
    int status = 0;
    Shell("command -v " + tool, &status);
    return status == 0;
}

// In a child: becomes the given user, with no other groups.
std::string BecomeUser(uid_t uid) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
        ::setresuid(uid, uid, uid) != 0)
        return "cannot become uid " + std::to_string(uid) + ": " + std::strerror(errno);
    return "";
}

// In a child, as root: a mount namespace of its own, whose mounts go with it.
std::string OwnMounts() {
    if (::geteuid() != 0)
        return "skip: needs root to mount";
    if (::unshare(CLONE_NEWNS) != 0)
        return "skip: unshare(CLONE_NEWNS): "s + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "mount --make-rprivate /: "s + std::strerror(errno);
    return "";
}

// Opens a device of the machine's /dev, or, where that /dev lacks it, a node
// of the same device made in the current folder: `type` is S_IFCHR or
// S_IFBLK (the loop devices are block devices; a character node of major 7
// is another device altogether).
int OpenDevice(const std::string& name, mode_t type, unsigned major, unsigned minor) {
    const int fd = ::open(("/dev/" + name).c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    ::unlink(name.c_str());
    if (::mknod(name.c_str(), type | 0600, ::makedev(major, minor)) != 0)
        return -1;
    return ::open(name.c_str(), O_RDWR | O_CLOEXEC);
}

// In a child, after OwnMounts: an ext4 file system of `kib` KiB with 5% of
// its blocks kept for root, made in an image file in the current folder and
// mounted through a loop device on the folder `at`, which is made here. The
// loop device lets go of the image once the mount goes.
std::string MountExt4(const std::string& at, int kib) {
    if (!Have("mkfs.ext4"))
        return "skip: mkfs.ext4 is not installed (Debian package e2fsprogs)";
    const std::string image = at + ".img";
    int status = 0;
    const std::string made = Shell("truncate -s " + std::to_string(kib) + "K " + image +
                                       " && mkfs.ext4 -q -F -m 5 -b 1024 " + image,
                                   &status);
    if (status != 0)
        return "mkfs.ext4: " + made;
    if (::mkdir(at.c_str(), 0755) != 0)
        return "mkdir: "s + std::strerror(errno);
    const int control = OpenDevice("loop-control", S_IFCHR, 10, 237);
    if (control < 0)
        return "skip: no loop devices: "s + std::strerror(errno);
    const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (backing < 0)
        return image + ": " + std::strerror(errno);
    std::string why = "no free loop device";
    // Another program may take the free device first: then the next one.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0) {
            why = "skip: LOOP_CTL_GET_FREE: "s + std::strerror(errno);
            break;
        }
        const std::string name = "loop" + std::to_string(number);
        const int loop = OpenDevice(name, S_IFBLK, 7, static_cast<unsigned>(number));
        if (loop < 0) {
            why = "skip: " + name + ": " + std::strerror(errno);
            break;
        }
        loop_config config{};
        config.fd = static_cast<__u32>(backing);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (::ioctl(loop, LOOP_CONFIGURE, &config) != 0) {
            why = "LOOP_CONFIGURE: "s + std::strerror(errno);
            ::close(loop);
            if (errno == EBUSY)
                continue;
            break;
        }
        const std::string device =
            ::access(("/dev/" + name).c_str(), F_OK) == 0 ? "/dev/" + name : name;
        why = ::mount(device.c_str(), at.c_str(), "ext4", 0, nullptr) == 0
                  ? ""
                  : "mount " + device + ": " + std::strerror(errno);
        ::close(loop);
        break;
    }
    ::close(backing);
    ::close(control);
    return why;
}

// Fills the file system of the current folder, as root, until not one block
// is left: the blocks kept for root too.
std::string FillDisk() {
    const int fd = ::open("filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return "filler: "s + std::strerror(errno);
    const std::string block(65536, 'f');
    for (const std::size_t size : {std::size_t{65536}, std::size_t{4096}, std::size_t{1024}}) {
        while (::write(fd, block.data(), size) > 0) {
        }
    }
    const int error = errno;
    ::fsync(fd);
    ::close(fd);
    return error == ENOSPC ? "" : "filling: "s + std::strerror(error);
}

// The text before the first line feed.
[[maybe_unused]] std::string FirstLineOf(const std::string& bytes) {
    return bytes.substr(0, bytes.find('\n'));
}

class Attacks : public filetest::TempFolderTest {};

// ---- A full disk, where only a rewrite in place will do

struct FullDisk {
    std::string label;
    std::string old;
    std::string text;
    std::string outcome;
    std::string left;
};

void PrintTo(const FullDisk& c, std::ostream* os) {
    *os << c.label;
}

class FullDiskInPlace : public Attacks, public testing::WithParamInterface<FullDisk> {};

// The player's file in a folder that takes no new file (0555), on a disk that
// root has filled: the rewrite in place never empties the file. A text that
// fits in the blocks the file has goes in; one that needs a block more fails
// before anything changes.
TEST_P(FullDiskInPlace, NeverEmptiesTheFile) {
    const FullDisk& c = GetParam();
    const std::string outcome = InChild([this, &c] {
        if (std::string why = OwnMounts(); !why.empty())
            return why;
        if (std::string why = MountExt4(folder_ + "/disk", 2048); !why.empty())
            return why;
        if (::chdir("disk") != 0)
            return "chdir: "s + std::strerror(errno);
        Put(DataFileName, c.old, 0666);
        if (std::string why = FillDisk(); !why.empty())
            return why;
        if (::chmod(".", 0555) != 0)
            return "chmod: "s + std::strerror(errno);
        const std::string saved = InChild([&c] {
            const std::string why = DropPrivileges();
            return why.empty() ? ErrorOf([&c] { WriteStateText(DataFileName, c.text); }) : why;
        });
        return saved + " | " + Contents(DataFileName);
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome.substr(6);
    EXPECT_EQ(outcome, c.outcome + " | " + c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FullDiskInPlace,
    testing::Values(FullDisk{"Shorter", "1234", "99", "no error", "99"},
                    FullDisk{"Longer", "1234", "99999", "no error", "99999"},
                    FullDisk{"ShorterThanAManyBlocksFile", std::string(3000, '7'), "42", "no error",
                             "42"},
                    FullDisk{"LongerThanTheFilesBlocks", "1234", std::string(1500, '5'),
                             "112 I/O error 112", "1234"}),
    [](const testing::TestParamInfo<FullDisk>& info) { return info.param.label; });

// ---- A trusted link whose target's folders another user swaps for links

// The test folder holds "play", a folder of the other user that the player
// may write, and "secret", a folder of the player's that only the player may
// enter, holding the player's own "data.dm" with "7777". The player's own
// link "play/data.dm" leads to "sub/data.dm" ("1000"), or to
// "a/sub/data.dm": the other user swaps "sub", or "a", for a link of his to
// the same place in "secret".
struct Swap {
    std::string label;
    bool grandparent; // "a" is swapped, rather than "sub"
    bool beforeStartUp; // swapped before the first read, else between read and save
    bool asRoot;        // the player is root, else uid 65534
};

void PrintTo(const Swap& c, std::ostream* os) {
    *os << c.label;
}

class SwappedFolders : public Attacks, public testing::WithParamInterface<Swap> {
protected:
    // Runs the operation as the player.
    std::string AsPlayer(const std::function<std::string()>& operation) const {
        if (GetParam().asRoot)
            return operation();
        return InChild([&operation] {
            const std::string why = DropPrivileges();
            return why.empty() ? operation() : why;
        });
    }
};

std::string MakeOwnedFolder(const std::string& name, uid_t owner, mode_t mode) {
    if (::mkdir(name.c_str(), mode) != 0 || ::chown(name.c_str(), owner, owner) != 0 ||
        ::chmod(name.c_str(), mode) != 0)
        return name + ": " + std::strerror(errno);
    return "";
}

TEST_P(SwappedFolders, AreNeverFollowed) {
    const Swap& c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two other users";
    const uid_t player = c.asRoot ? 0 : Nobody;
    const std::string inner = c.grandparent ? "a/sub" : "sub";
    const std::string swapped = c.grandparent ? "a" : "sub";
    // The secret place, the player's alone.
    const std::string secretFile = c.grandparent ? "secret/sub/data.dm" : "secret/data.dm";
    ASSERT_EQ(MakeOwnedFolder("secret", player, 0700), "");
    if (c.grandparent) {
        ASSERT_EQ(MakeOwnedFolder("secret/sub", player, 0700), "");
    }
    Put(secretFile, "7777", 0600);
    ASSERT_EQ(::chown(secretFile.c_str(), player, player), 0);
    // The other user's folders, which the player may write.
    ASSERT_EQ(MakeOwnedFolder("play", Attacker, 0777), "");
    if (c.grandparent) {
        ASSERT_EQ(MakeOwnedFolder("play/a", Attacker, 0777), "");
    }
    ASSERT_EQ(MakeOwnedFolder("play/" + inner, Attacker, 0777), "");
    Put("play/" + inner + "/data.dm", "1000", 0666);
    ASSERT_EQ(::chown(("play/" + inner + "/data.dm").c_str(), player, player), 0);
    ASSERT_EQ(AsPlayer([&inner] {
                  return ::symlink((inner + "/data.dm").c_str(), "play/data.dm") == 0
                             ? ""
                             : "symlink: "s + std::strerror(errno);
              }),
              "");
    const std::string target = folder_ + "/secret";
    const auto swap = [&swapped, &target] {
        return InChild([&swapped, &target] {
            if (std::string why = BecomeUser(Attacker); !why.empty())
                return why;
            const std::string name = "play/" + swapped;
            if (::rename(name.c_str(), (name + ".old").c_str()) != 0 ||
                ::symlink(target.c_str(), name.c_str()) != 0)
                return "swap: "s + std::strerror(errno);
            return ""s;
        });
    };
    const auto read = [] { return ErrorOf([] {
                              if (ReadStateText("play/data.dm") != "1000")
                                  throw std::runtime_error("read another file");
                          }); };
    const auto save = [] {
        return ErrorOf([] { WriteTakingsText("play/data.dm", "1000", "1003"); });
    };

    if (c.beforeStartUp) {
        ASSERT_EQ(swap(), "");
        EXPECT_EQ(AsPlayer(read), "5 File access denied");
    } else {
        EXPECT_EQ(AsPlayer(read), "no error");
        ASSERT_EQ(swap(), "");
    }
    EXPECT_EQ(AsPlayer(save), "5 File access denied");
    EXPECT_EQ(Contents(secretFile), "7777");
    EXPECT_EQ(ModeOf(secretFile), 0600u);
    EXPECT_EQ(Contents("play/" + swapped + ".old/" + (c.grandparent ? "sub/" : "") + "data.dm"),
              "1000");
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, SwappedFolders,
    testing::Values(Swap{"ParentBeforeStartUp", false, true, true},
                    Swap{"ParentBeforeExit", false, false, true},
                    Swap{"GrandparentBeforeStartUp", true, true, true},
                    Swap{"GrandparentBeforeExit", true, false, true},
                    Swap{"ParentBeforeExitForAPlayer", false, false, false},
                    Swap{"GrandparentBeforeStartUpForAPlayer", true, true, false}),
    [](const testing::TestParamInfo<Swap>& info) { return info.param.label; });

// ---- Two games in a folder the player may write but not read

// Forks a process that runs the body once the write end of the pipe `go` is
// closed; its exit status is 0 when the body gave "".
pid_t Waiting(const int (&go)[2], const std::function<std::string()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(go[1]);
        char c;
        (void)!::read(go[0], &c, 1);
        ::_exit(body().empty() ? 0 : 1);
    }
    return pid;
}

// No folder lock can be taken in a folder of mode 0300, so two games that
// save at once while a third program holds a short shared lock on the file
// both wait on the same file, and the one that comes second must merge into
// the file the first one left, never into the one it replaced.
TEST_F(Attacks, TwoGamesInAFolderThatMayNotBeReadLoseNoRun) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to play as another user in a folder it may not read";
    ASSERT_EQ(MakeOwnedFolder("play", Nobody, 0300), "");
    std::vector<std::string> wrong;
    constexpr int Rounds = 20;
    for (int round = 0; round < Rounds; ++round) {
        Put("play/data.dm", "5", 0666);
        ASSERT_EQ(::chown("play/data.dm", Nobody, Nobody), 0);
        int go[2];
        int held[2];
        ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(held, O_CLOEXEC), 0);
        // The third program: a shared lock for 100 ms from when the games start.
        const pid_t holder = Waiting(go, [&held] {
            const int fd = ::open("play/data.dm", O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_SH) != 0)
                return "lock"s;
            (void)!::write(held[1], "L", 1);
            const timespec hold{0, 100000000L};
            ::nanosleep(&hold, nullptr);
            return ""s;
        });
        ::close(held[1]);
        std::vector<pid_t> games;
        for (const char* text : {"8", "9"}) { // 3 and 4 coins more than "5"
            games.push_back(Waiting(go, [&held, text] {
                char c;
                (void)!::read(held[0], &c, 1); // once the third program holds its lock
                if (!DropPrivileges().empty() || ::chdir("play") != 0)
                    return "set-up"s;
                const std::string outcome =
                    ErrorOf([text] { WriteTakingsText(DataFileName, "5", text); });
                return outcome == "no error" ? ""s : outcome;
            }));
        }
        ::close(held[0]);
        ::close(go[0]);
        ::close(go[1]);
        for (const pid_t pid : games) {
            int status = -1;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        ::waitpid(holder, nullptr, 0);
        if (const std::string left = Contents("play/data.dm"); left != "12")
            wrong.push_back(left);
    }
    EXPECT_EQ(wrong, std::vector<std::string>{}) << wrong.size() << " of " << Rounds
                                                 << " rounds lost a run's takings";
}

// ---- A file system without unnamed files: the temporary's mode

// In a child, after OwnMounts: `from` mounted on `at` with bindfs, a FUSE
// file system that makes no unnamed files, open to every user.
std::string MountBindfs(const std::string& from, const std::string& at) {
    if (!Have("bindfs"))
        return "skip: bindfs is not installed (Debian package bindfs)";
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return "skip: no FUSE device: "s + std::strerror(errno);
    int status = 0;
    const std::string output = Shell("bindfs -o allow_other " + from + " " + at, &status);
    return status == 0 ? "" : "bindfs: " + output;
}

struct Umask {
    std::string label;
    mode_t umask;
};

void PrintTo(const Umask& c, std::ostream* os) {
    *os << c.label;
}

class WithoutUnnamedFiles : public Attacks, public testing::WithParamInterface<Umask> {};

// The player saves a 0600 file again and again on bindfs, where every new file
// is named while it is written, and another user tries all the while to open
// each temporary file for reading and for writing. The saves go on until he
// has met 50 temporary files (however busy the machine, so that the race
// is really run). He never gets one; the file stays 0600, and a file created
// anew ends 0666 less the umask.
TEST_P(WithoutUnnamedFiles, TheTemporaryIsNeverOpenToAnotherUser) {
    const mode_t mask = GetParam().umask;
    const std::string outcome = InChild([mask] {
        if (std::string why = OwnMounts(); !why.empty())
            return why;
        if (std::string why = MakeOwnedFolder("shared", Nobody, 0755); !why.empty())
            return why;
        if (::mkdir("mounted", 0755) != 0)
            return "mkdir: "s + std::strerror(errno);
        Put("shared/data.dm", "1000", 0600);
        if (::chown("shared/data.dm", Nobody, Nobody) != 0)
            return "chown: "s + std::strerror(errno);
        if (std::string why = MountBindfs("shared", "mounted"); !why.empty())
            return why;
        const int probe = ::open("mounted", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        std::string result;
        if (probe >= 0) {
            ::close(probe);
            result = "skip: bindfs makes unnamed files here";
        } else {
            int stop[2];
            int tally[2];
            int seen[2]; // a byte for each temporary file the other user met
            if (::pipe2(stop, O_CLOEXEC) != 0 || ::pipe2(tally, O_CLOEXEC) != 0 ||
                ::pipe2(seen, O_CLOEXEC | O_NONBLOCK) != 0)
                return "pipe: "s + std::strerror(errno);
            const pid_t attacker = ::fork();
            if (attacker == 0) {
                ::close(stop[1]);
                ::close(tally[0]);
                ::close(seen[0]);
                int opened = 0;
                int tries = 0;
                if (BecomeUser(Attacker).empty()) {
                    for (pollfd done{stop[0], POLLIN, 0}; ::poll(&done, 1, 0) == 0;) {
                        DIR* folder = ::opendir("mounted");
                        while (const dirent* entry = folder ? ::readdir(folder) : nullptr) {
                            if (std::strncmp(entry->d_name, ".data.dm.", 9) != 0)
                                continue;
                            const std::string name = "mounted/"s + entry->d_name;
                            (void)!::write(seen[1], "t", 1);
                            for (const int flags : {O_RDONLY, O_WRONLY}) {
                                ++tries;
                                const int fd = ::open(name.c_str(), flags | O_CLOEXEC);
                                if (fd >= 0) {
                                    ++opened;
                                    ::close(fd);
                                }
                            }
                        }
                        if (folder)
                            ::closedir(folder);
                    }
                }
                const std::string text = std::to_string(opened) + " opened in " +
                                         std::to_string(tries) + " tries";
                (void)!::write(tally[1], text.data(), text.size());
                ::_exit(0);
            }
            ::close(stop[0]);
            ::close(tally[1]);
            ::close(seen[1]);
            const std::string saved = InChild([mask, &seen] {
                if (std::string why = DropPrivileges(); !why.empty())
                    return why;
                ::umask(mask);
                int met = 0;
                int round = 0;
                for (; round < 20000 && met < 50; ++round) {
                    const std::string text = std::to_string(round);
                    if (std::string e =
                            ErrorOf([&text] { WriteStateText("mounted/data.dm", text); });
                        e != "no error")
                        return e;
                    char bytes[64];
                    for (ssize_t got; (got = ::read(seen[0], bytes, sizeof bytes)) > 0;)
                        met += static_cast<int>(got);
                }
                if (std::string e = ErrorOf([] { WriteStateText("mounted/via.pb", "20"); });
                    e != "no error")
                    return e;
                return "saved " + std::to_string(round - 1);
            });
            ::close(seen[0]);
            ::close(stop[1]);
            std::string tries;
            char buffer[256];
            for (ssize_t got; (got = ::read(tally[0], buffer, sizeof buffer)) > 0;)
                tries.append(buffer, static_cast<std::size_t>(got));
            ::close(tally[0]);
            ::waitpid(attacker, nullptr, 0);
            char modes[32];
            std::snprintf(modes, sizeof modes, "%04o %04o",
                          static_cast<unsigned>(ModeOf("shared/data.dm")),
                          static_cast<unsigned>(ModeOf("shared/via.pb")));
            result = saved + " | " + Contents("shared/data.dm") + " " + modes + " | " + tries;
        }
        int status = 0;
        Shell("umount mounted", &status);
        return result;
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome.substr(6);
    char modes[32];
    std::snprintf(modes, sizeof modes, "0600 %04o", static_cast<unsigned>(0666 & ~mask));
    // "saved <last text> | <what the file holds> <modes> | <opened> opened in
    // <tries> tries"
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= outcome.size();) {
        const std::size_t end = std::min(outcome.find(" | ", at), outcome.size());
        parts.push_back(outcome.substr(at, end - at));
        at = end + 3;
    }
    ASSERT_EQ(parts.size(), 3u) << outcome;
    ASSERT_EQ(parts[0].rfind("saved ", 0), 0u) << outcome;
    EXPECT_EQ(parts[1], parts[0].substr(6) + " " + modes) << outcome;
    EXPECT_EQ(parts[2].rfind("0 opened in ", 0), 0u) << outcome;
    EXPECT_NE(parts[2], "0 opened in 0 tries") << "the other user never met a temporary file";
    std::cout << "the other user: " << parts[2] << ", while the player saved "
              << std::stoi(parts[0].substr(6)) + 1 << " times\n";
}

INSTANTIATE_TEST_SUITE_P(Umasks, WithoutUnnamedFiles,
                         testing::Values(Umask{"Umask022", 022}, Umask{"Umask000", 0}),
                         [](const testing::TestParamInfo<Umask>& info) {
                             return info.param.label;
                         });

// ---- Another program's lease

volatile sig_atomic_t leaseBroken = 0;

void OnLeaseBreak(int) {
    leaseBroken = 1;
}

struct Lease {
    std::string label;
    int type;      // F_RDLCK or F_WRLCK
    bool save;     // the save, else the read, breaks it
    bool letsGo;   // the holder lets go 50 ms after it is asked, else never
    std::string outcome;
};

void PrintTo(const Lease& c, std::ostream* os) {
    *os << c.label;
}

class Leases : public Attacks, public testing::WithParamInterface<Lease> {};

// A lease that another program holds on the file is broken by the open and
// waited for, within the deadline of the locks, as a lock is.
TEST_P(Leases, AreWaitedForLikeLocks) {
    const Lease& c = GetParam();
    Put(DataFileName, "10", 0644);
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(ready[0]);
        struct sigaction action {};
        action.sa_handler = OnLeaseBreak;
        ::sigaction(SIGIO, &action, nullptr);
        // Held back until the wait below, so that a break is never missed.
        sigset_t io;
        sigset_t others;
        ::sigemptyset(&io);
        ::sigaddset(&io, SIGIO);
        ::sigprocmask(SIG_BLOCK, &io, &others);
        const int fd = ::open(DataFileName, (c.type == F_WRLCK ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        const char answer = fd >= 0 && ::fcntl(fd, F_SETLEASE, c.type) == 0 ? 'L' : 'F';
        (void)!::write(ready[1], &answer, 1);
        while (!leaseBroken)
            ::sigsuspend(&others);
        if (c.letsGo) {
            const timespec hold{0, 50000000L};
            ::nanosleep(&hold, nullptr);
            ::fcntl(fd, F_SETLEASE, F_UNLCK);
        }
        ::pause(); // until killed
        ::_exit(0);
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    if (answer != 'L') {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        GTEST_SKIP() << "cannot take a lease here";
    }
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const std::string outcome = ErrorOf([&c] {
        if (c.save)
            WriteStateText(DataFileName, "11");
        else if (ReadStateText(DataFileName) != "10")
            throw std::runtime_error("another text");
    });
    timespec end{};
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(Contents(DataFileName), c.save && c.outcome == "no error" ? "11" : "10");
    const double waited = static_cast<double>(end.tv_sec - start.tv_sec) +
                          static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
    if (c.letsGo)
        EXPECT_GE(waited, 0.05) << "the lease was not waited for";
    else
        EXPECT_GE(waited, LockWaitMilliseconds / 1000.0 - 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Holders, Leases,
    testing::Values(Lease{"ReadLeaseLetGoOnSave", F_RDLCK, true, true, "no error"},
                    Lease{"WriteLeaseLetGoOnRead", F_WRLCK, false, true, "no error"},
                    Lease{"ReadLeaseHeldOnSave", F_RDLCK, true, false, "32 I/O error 32"}),
    [](const testing::TestParamInfo<Lease>& info) { return info.param.label; });

// ---- A hard link made while a rewrite in place is under way

// The count of links is taken again just before the rewrite: a link made
// after the file was opened and locked (here, while the new text is worked
// out) would see the rewrite too, so the file is left as it is.
TEST_F(Attacks, AHardLinkMadeDuringTheSaveStopsARewriteInPlace) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to save as a player in a folder the player may not write";
    Put(DataFileName, "1234", 0666);
    ASSERT_EQ(MakeOwnedFolder("other", Nobody, 0755), "");
    ASSERT_EQ(::chmod(".", 0555), 0);
    const std::string outcome = InChild([] {
        if (std::string why = DropPrivileges(); !why.empty())
            return why;
        return ErrorOf([] {
            ReplaceFileContents(DataFileName, [](const std::optional<std::string>&) {
                if (::link(DataFileName, "other/data.dm") != 0)
                    throw std::runtime_error("link: "s + std::strerror(errno));
                return std::optional<std::string>("99");
            });
        });
    });
    ASSERT_EQ(::chmod(".", 0777), 0);
    EXPECT_EQ(outcome, "5 File access denied");
    EXPECT_EQ(Contents(DataFileName), "1234");
    EXPECT_EQ(Contents("other/data.dm"), "1234");
}

} // namespace
