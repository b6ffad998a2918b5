// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// What a replaced file keeps: its owner, group, mode, access control list and
// extended attributes, carried over to the new file where they can be, and
// otherwise kept by rewriting the file in place. Real ACLs (set with
// setfacl, from Debian's acl package) and attributes on the test folder's
// file system; a case skips, saying why, where the tools or the file system
// lack them.
#include "FileTestSupport.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace std::string_literals;
using filetest::Contents;
using filetest::DropPrivileges;
using filetest::ErrorOf;
using filetest::InChild;
using filetest::Nobody;
using filetest::Put;
using filetest::Snapshot;

namespace {

using filetest::IsSkip;
using filetest::Shell;

const std::string Name = "data.dm";
const std::string OldText = "1234";
// Shorter than the old text, so that a rewrite that does not cut shows.
const std::string NewText = "99";

// Why a set-up could not be made: "skip: ..." where this machine lacks what
// it needs, else a failure.
using Why = std::string;

bool HaveAclTools() {
    int status = 0;
    Shell("command -v setfacl && command -v getfacl", &status);
    return status == 0;
}

// setfacl with these arguments on the entry.
Why SetAcl(const std::string& arguments, const std::string& entry) {
    if (!HaveAclTools())
        return "skip: setfacl and getfacl are not installed (Debian package acl)";
    int status = 0;
    const std::string output = Shell("setfacl " + arguments + " " + entry, &status);
    if (status == 0)
        return "";
    if (output.find("not supported") != std::string::npos)
        return "skip: the file system of the test folder keeps no ACLs: " + output;
    return "setfacl " + arguments + " " + entry + ": " + output;
}

Why SetAttribute(const std::string& entry, const std::string& key, const std::string& value) {
    if (::lsetxattr(entry.c_str(), key.c_str(), value.data(), value.size(), 0) == 0)
        return "";
    if (errno == ENOTSUP)
        return "skip: the file system of the test folder keeps no " + key.substr(0, key.find('.')) +
               " attributes";
    return "setxattr " + key + ": " + std::strerror(errno);
}

// What a file is beside its bytes: owner, group, mode, its ACL as getfacl
// shows it, and every other extended attribute this process can see, each
// with its value.
std::string Picture(const std::string& entry) {
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0)
        return "<missing>";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    std::string picture =
        std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid) + " " + mode + "\n";
    if (HaveAclTools()) {
        int status = 0;
        picture += Shell("getfacl -cpn " + entry, &status);
    }
    std::string names(65536, '\0');
    const ssize_t length = ::llistxattr(entry.c_str(), names.data(), names.size());
    std::vector<std::string> keys;
    for (std::size_t at = 0; length > 0 && at < static_cast<std::size_t>(length);) {
        keys.emplace_back(names.c_str() + at);
        at += keys.back().size() + 1;
    }
    std::sort(keys.begin(), keys.end());
    for (const std::string& key : keys) {
        if (key == "system.posix_acl_access")
            continue; // shown by getfacl
        std::string value(65536, '\0');
        const ssize_t size = ::lgetxattr(entry.c_str(), key.c_str(), value.data(), value.size());
        value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
        picture += key + "=" + value + "\n";
    }
    return picture;
}

// The file's bytes, also where its mode lets nobody read them and the tests
// run as the file's owner rather than as root.
std::string BytesOf(const std::string& entry) {
    std::string bytes = Contents(entry);
    const mode_t mode = filetest::ModeOf(entry);
    if (bytes == "<unreadable>" && ::chmod(entry.c_str(), mode | 0400) == 0) {
        bytes = Contents(entry);
        ::chmod(entry.c_str(), mode);
    }
    return bytes;
}

ino_t InodeOf(const std::string& entry) {
    struct stat info {};
    return ::lstat(entry.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The file the player saves, theirs: uid 65534's when the tests run as root,
// else the user's own.
Why GiveToPlayer(const std::string& entry) {
    if (::geteuid() == 0 && ::chown(entry.c_str(), Nobody, Nobody) != 0)
        return "chown: "s + std::strerror(errno);
    return "";
}

// ---- The cases

// Permission bits, execute bits among them.
Why Mode0640() {
    Put(Name, OldText, 0640);
    return "";
}
Why Mode0606() {
    Put(Name, OldText, 0606);
    return "";
}
Why Mode0755() {
    Put(Name, OldText, 0755);
    return "";
}
// Another user's file, saved by root: it stays theirs, so that they may
// still save it.
Why AnotherUsersFile() {
    Put(Name, OldText);
    return ::chown(Name.c_str(), Nobody, Nobody) == 0 ? "" : "chown: "s + std::strerror(errno);
}
Why ThePlayersOwnFile() {
    Put(Name, OldText);
    return GiveToPlayer(Name);
}
// Root's file in another group: only the group differs from root's own.
Why AnotherGroupsFile() {
    Put(Name, OldText);
    return ::chown(Name.c_str(), 0, Nobody) == 0 ? "" : "chown: "s + std::strerror(errno);
}
Why AclEntryForAnotherUser() {
    Put(Name, OldText, 0600);
    return SetAcl("-m u:4343:rw-", Name);
}
Why AclOfThePlayersFile() {
    Put(Name, OldText, 0640);
    if (Why why = GiveToPlayer(Name); !why.empty())
        return why;
    return SetAcl("-m u:4343:r--,g:4344:rw-", Name);
}
Why UserAttributes() {
    Put(Name, OldText, 0644);
    if (Why why = SetAttribute(Name, "user.note", "kept"); !why.empty())
        return why;
    return SetAttribute(Name, "user.bytes", "\0\x01\xff"s);
}
// The ACL first, then a user attribute: listed in that order, the ACL must
// still count as the old file's.
Why AclThenUserAttribute() {
    Put(Name, OldText, 0640);
    if (Why why = SetAcl("-m u:4343:r--", Name); !why.empty())
        return why;
    return SetAttribute(Name, "user.note", "after the ACL");
}
// The player's own file with an attribute that root set and the player may
// read but not set: a new file could not have it.
Why SecurityAttributeThePlayerCannotSet() {
    Put(Name, OldText, 0644);
    if (Why why = SetAttribute(Name, "security.tambrel", "root's"); !why.empty())
        return why;
    return GiveToPlayer(Name);
}
Why TrustedAttribute() {
    Put(Name, OldText, 0644);
    return SetAttribute(Name, "trusted.note", "root's");
}
// The player's own file in the player's group, with the setgid bit, or the
// sticky bit.
Why PlayersFileWithMode(mode_t mode) {
    Put(Name, OldText, mode);
    if (Why why = GiveToPlayer(Name); !why.empty())
        return why;
    // chown clears setgid.
    return ::chmod(Name.c_str(), mode) == 0 ? "" : "chmod: "s + std::strerror(errno);
}
Why SetgidBit() {
    return PlayersFileWithMode(02664);
}
Why StickyBit() {
    return PlayersFileWithMode(01664);
}
// A folder's default ACL gives each new file an ACL; the old file has none.
Why FolderDefaultAclOverAFileWithout() {
    if (Why why = SetAcl("-d -m u:4343:rwx", "."); !why.empty())
        return why;
    Put(Name, OldText, 0644);
    return SetAcl("-b", Name);
}
Why FolderDefaultAclOverAFileWithItsOwn() {
    if (Why why = SetAcl("-d -m u:4343:rwx", "."); !why.empty())
        return why;
    Put(Name, OldText, 0600);
    return SetAcl("--set u::rw-,g::r--,o::---,u:4242:r--", Name);
}
// The player owns the file, but is not in its group.
Why GroupThePlayerIsNotIn() {
    Put(Name, OldText, 0664);
    if (::chown(Name.c_str(), Nobody, 0) != 0)
        return "chown: "s + std::strerror(errno);
    return "";
}
Why GroupThePlayerIsNotInHardLinked() {
    if (Why why = GroupThePlayerIsNotIn(); !why.empty())
        return why;
    return ::link(Name.c_str(), "other.dm") == 0 ? "" : "link: "s + std::strerror(errno);
}
// Root's file, which everyone may write.
Why AnotherUsersFileOpenToAll() {
    Put(Name, OldText, 0666);
    return "";
}
// Root's file, which the player may write through its ACL entry alone.
Why PlayerNamedInTheAcl() {
    Put(Name, OldText, 0600);
    return SetAcl("-m u:" + std::to_string(Nobody) + ":rw-", Name);
}
// The player's own file, which they may write but not read: its attribute
// cannot be read for the new file.
Why AttributeThePlayerCannotRead() {
    Put(Name, OldText, 0600);
    if (Why why = SetAttribute(Name, "user.note", "kept"); !why.empty())
        return why;
    if (Why why = GiveToPlayer(Name); !why.empty())
        return why;
    return ::chmod(Name.c_str(), 0200) == 0 ? "" : "chmod: "s + std::strerror(errno);
}

enum class Path {
    Replaced, // a new file took the name, with everything the old one had
    InPlace,  // the same file, rewritten
    Refused,  // code 5, and nothing changed
};

struct Keep {
    std::string label;
    Why (*prepare)();
    bool needsRoot; // to make files of other users, or to see trusted attributes
    bool asPlayer;  // saved as uid 65534 (as the user, when not root)
    Path path;
};

void PrintTo(const Keep& c, std::ostream* os) {
    *os << c.label;
}

class SavedFile : public filetest::TempFolderTest, public testing::WithParamInterface<Keep> {};

TEST_P(SavedFile, KeepsWhatTheFileWas) {
    const Keep& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to set this case up";
    const Why why = c.prepare();
    if (IsSkip(why))
        GTEST_SKIP() << why.substr(6);
    ASSERT_EQ(why, "");
    const std::string before = Picture(Name);
    const ino_t inode = InodeOf(Name);
    const auto folderBefore = Snapshot();

    const auto save = [] { return ErrorOf([] { ReplaceFileContents(Name, NewText); }); };
    const std::string outcome = c.asPlayer ? InChild([&save] {
        const std::string dropped = DropPrivileges();
        return dropped.empty() ? save() : dropped;
    })
                                           : save();

    EXPECT_EQ(Picture(Name), before);
    if (c.path == Path::Refused) {
        EXPECT_EQ(outcome, "5 File access denied");
        EXPECT_EQ(Snapshot(), folderBefore);
        return;
    }
    EXPECT_EQ(outcome, "no error");
    EXPECT_EQ(BytesOf(Name), NewText);
    if (c.path == Path::Replaced)
        EXPECT_NE(InodeOf(Name), inode) << "rewritten in place, though a new file could keep all";
    else
        EXPECT_EQ(InodeOf(Name), inode) << "replaced by a new file, which cannot keep all";
    EXPECT_EQ(Snapshot().size(), folderBefore.size()) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Files, SavedFile,
    testing::Values(
        // The new file carries everything over before it gets its name.
        Keep{"PermissionBits0640", Mode0640, false, false, Path::Replaced},
        Keep{"PermissionBits0606", Mode0606, false, false, Path::Replaced},
        Keep{"ExecuteBits0755", Mode0755, false, false, Path::Replaced},
        Keep{"SetgidBit2664", SetgidBit, false, true, Path::Replaced},
        Keep{"StickyBit1664", StickyBit, false, true, Path::Replaced},
        Keep{"AnotherUsersFileSavedByRoot", AnotherUsersFile, true, false, Path::Replaced},
        Keep{"ThePlayersOwnFile", ThePlayersOwnFile, false, true, Path::Replaced},
        Keep{"AnotherGroupsFileSavedByRoot", AnotherGroupsFile, true, false, Path::Replaced},
        Keep{"AclEntryForAnotherUser", AclEntryForAnotherUser, false, false, Path::Replaced},
        Keep{"AclOfThePlayersFile", AclOfThePlayersFile, true, true, Path::Replaced},
        Keep{"UserAttributes", UserAttributes, false, false, Path::Replaced},
        Keep{"AclThenUserAttribute", AclThenUserAttribute, false, false, Path::Replaced},
        Keep{"TrustedAttribute", TrustedAttribute, true, false, Path::Replaced},
        Keep{"FolderDefaultAclOverAFileWithout", FolderDefaultAclOverAFileWithout, false, false,
             Path::Replaced},
        Keep{"FolderDefaultAclOverAFileWithItsOwn", FolderDefaultAclOverAFileWithItsOwn, false,
             false, Path::Replaced},
        // What a new file of the player's could not have: rewritten in place.
        Keep{"GroupThePlayerIsNotIn", GroupThePlayerIsNotIn, true, true, Path::InPlace},
        Keep{"AnotherUsersFileOpenToAll", AnotherUsersFileOpenToAll, true, true, Path::InPlace},
        Keep{"PlayerNamedInTheAcl", PlayerNamedInTheAcl, true, true, Path::InPlace},
        Keep{"AttributeThePlayerCannotRead", AttributeThePlayerCannotRead, false, true,
             Path::InPlace},
        Keep{"SecurityAttributeThePlayerCannotSet", SecurityAttributeThePlayerCannotSet, true,
             true, Path::InPlace},
        // A rewrite in place would change the other names' file too.
        Keep{"GroupThePlayerIsNotInHardLinked", GroupThePlayerIsNotInHardLinked, true, true,
             Path::Refused}),
    [](const testing::TestParamInfo<Keep>& info) { return info.param.label; });

} // namespace
