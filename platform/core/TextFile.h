// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Text files: reading a file's first line and replacing a file's contents,
// with failures raised as EInOutError carrying the program's file error codes
// and messages. Only POSIX and the standard library are used.
#pragma once

#include <array>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// ---- Error codes ----------------------------------------------------------

// The error codes an EInOutError carries that this layer knows by name. Any
// other code is an operating system error number passed on as it is (see
// InOutCodeFromErrno). A name tells what the code stands for; what the player
// reads is the code's message in InOutErrors, which for most codes is only
// "I/O error <code>".
enum class InOutCode : int {
    FileNotFound = 2,
    InvalidFilename = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    DeviceError = 31,
    SharingViolation = 32, // held by another program in a way that excludes this access
    ReadPastEnd = 100,
    DiskFull = 101,
    InvalidNumericInput = 106,
    NoSpaceLeft = 112,
    LineTooLong = 223, // a first line longer than FirstLineLimit
};

// One row of the error table: a code, its message (empty: "I/O error
// <code>") and the errno values of failed file operations that give it.
struct InOutErrorRow {
    InOutCode Code;
    std::string_view Message;
    std::array<int, 4> Causes; // unused places hold 0
};

// The error table. Every message and every errno mapping of this layer comes
// from here; an errno value found in no row is its own code.
inline constexpr std::array<InOutErrorRow, 11> InOutErrors = {{
    {InOutCode::FileNotFound, "File not found", {ENOENT}},
    // A name the file system refuses.
    {InOutCode::InvalidFilename, "Invalid filename", {ENAMETOOLONG, ENOTDIR, EINVAL}},
    {InOutCode::TooManyOpenFiles, "Too many open files", {EMFILE, ENFILE}},
    {InOutCode::AccessDenied, "File access denied", {EACCES, EPERM, EISDIR, EROFS}},
    // EIO's own value, 5, would read as "File access denied".
    {InOutCode::DeviceError, "", {EIO}},
    {InOutCode::SharingViolation, "", {EWOULDBLOCK, ETXTBSY}},
    {InOutCode::ReadPastEnd, "Read beyond end of file", {}},
    {InOutCode::DiskFull, "Disk full", {}},
    {InOutCode::InvalidNumericInput, "Invalid numeric input", {}},
    {InOutCode::NoSpaceLeft, "", {ENOSPC, EDQUOT}},
    {InOutCode::LineTooLong, "", {}},
}};

// The message for an error code: the table's message, or "I/O error <code>".
std::string InOutErrorMessage(int code);

// The error code for an errno value of a failed file operation: the code of
// the table row that lists it, else the errno value itself.
int InOutCodeFromErrno(int error);

// Raises EInOutError with the code and its message.
[[noreturn]] void RaiseInOutError(int code);
[[noreturn]] void RaiseInOutError(InOutCode code);

// ---- Reading and writing --------------------------------------------------

// The longest first line a file may have, in bytes of the file before its
// line break (a line feed, or a carriage return and a line feed) or its end.
inline constexpr std::size_t FirstLineLimit = 1048576;

// How long one read or one replacement waits, in all, for the locks that
// other programs hold on the file and its folder.
inline constexpr int LockWaitMilliseconds = 2000;

// How a name leads to a file, for reading and for replacing alike:
// - A symbolic link is followed only when it is owned by the user running
//   the program (the effective user) or by root; any other link gives code 5
//   and nothing is read or written through it. This holds for every link on
//   the way: the path and each link's target are followed one folder at a
//   time, each opened without following a link, so that a folder that
//   someone else swaps for a link (in the path, or in a trusted link's
//   target) is refused too. More than 40 links in all give the system's
//   ELOOP.
// - Only a regular file is used: a folder, FIFO, device or socket gives code
//   5 at once, without being opened for reading or writing, so nothing
//   blocks on it.

// Opens an existing file for reading, sharing it with other readers but not
// with writers (an advisory flock that another process holds exclusively, or
// a write lease, is waited for up to LockWaitMilliseconds, then code 32),
// and returns its first line: the bytes up to the first line feed or the end
// of the file, with every carriage return left out. Nothing after the first line feed is used;
// an empty file gives "". A first line longer than FirstLineLimit gives code
// 223 once at most the limit and one read buffer have been read. A missing
// file, or a link that leads nowhere, gives code 2.
// The file is closed before the function returns or raises.
std::string ReadFirstLine(const std::string& path);

// What a replacement writes, given the first line of the file that stands
// there once the replacement holds the folder's lock (nullopt when no file
// stands where the name leads: none, or a link that leads nowhere). Nullopt
// leaves the file as it is: nothing is written.
using ContentsFromCurrentLine =
    std::function<std::optional<std::string>(const std::optional<std::string>& currentLine)>;

// In short: under the folder's lock, reads the file's first line, asks
// `contents` what to write, and puts the bytes in a new file that is renamed
// over the old one; where a new file cannot be what the old one is, the old
// file is rewritten in place instead. A failure raises EInOutError and leaves
// the old text, never an empty file nor old and new bytes mixed (in place,
// but for the few cases below). In full:
//
// Replaces the file's contents with the bytes that `contents` gives for its
// current first line: atomically, by a new file, wherever a new file can be
// what the old one is (below). A file whose first line cannot be read (one
// this process may write but not read, a first line longer than
// FirstLineLimit, a read that fails) is not replaced: that gives the read's
// code, and `contents` is not called. The file is the one the name leads to:
// through links, the link's target is replaced in its own folder and the links
// stay as they are. A hard link to the old file keeps the old contents.
// - The folder that holds the file is locked (flock on the folder itself)
//   from before the current line is read until the new file has its name, so
//   that replacements by other processes that take the same lock come one
//   after the other.
// - An existing file must be writable by this process and have a write
//   permission bit for someone (else code 5, even when run as root). It is
//   locked exclusively from before its line is read until the new file has
//   its name, and let go right then. Once its lock is held, the name must
//   still lead to the locked file (the same device and inode); where another
//   save has replaced it meanwhile (possible where the folder cannot be
//   read, so not locked), the file that has the name now is opened and
//   locked instead, within the same wait.
// - The locks that other processes hold on the folder and on the file, and a
//   lease on the file (which the open asks its holder to let go), are waited
//   for, up to LockWaitMilliseconds for all together; a lock or lease still
//   held then gives code 32.
// - The bytes go to a new file in the same folder, unnamed while it is written
//   where the file system allows, which is flushed to disk, locked, named
//   ".<name>.<16 hexadecimal digits>" and renamed over the old one; the folder
//   is then flushed so that the rename survives a power cut. Files of that
//   name pattern that an earlier replacement left behind (a killed process)
//   are removed first, unless another process holds their lock.
// - Once its bytes are written, and before it is flushed and gets its name,
//   the new file is given what the old one is: its owner and group, every
//   extended attribute with its value, exactly its access control list (none
//   where it has none, whatever the folder's default ACL gave the new file)
//   and its whole mode, setgid and sticky bits included. A file system that
//   cannot store a mode (chmod refused with ENOSYS, EOPNOTSUPP or EPERM to
//   the owner) fails nothing. A file created anew gets 0666 less the umask.
//   Where the file system makes no unnamed files, the new file is created
//   under its temporary name with no access for group and others (0600 less
//   the umask) and gets its mode only once its bytes are written, so that
//   opening it never gives anyone more than the old file does. (An unnamed
//   file cannot be opened by name, so it is created 0666 less the umask, as
//   before.) A process that is not root cannot list `trusted.*` attributes,
//   so a replacement it makes drops them; `security.capability` goes with
//   any write, in place too, by the system's rule.
// - Where the new file cannot be given all of that (a group the process is
//   not in, another user's file, an attribute it cannot read or set, a mode
//   other than the old one's), or the folder takes no new file from this
//   process, the old file is rewritten in place instead: opened without
//   following links, only when it is a regular file with exactly one link
//   (counted again just before the write; else code 5, and nothing changes),
//   written from its start, cut to the new length and flushed. It keeps all
//   it had; in neither way does anyone gain access.
// On a failure before the new file has its name, and whatever `contents`
// raises, the old file is left as it was and no temporary file remains. A
// failure after that (flushing the folder) is raised with the new text in
// place. A rewrite in place never passes through an empty file: room for the
// text is reserved first where the file system can reserve it, a shorter
// text goes in with a line break after it before the file is cut, and a
// write or cut that fails puts back the old bytes it covered. After each
// whole write the file's first line is the old text or the new one. What can
// still leave old and new bytes mixed: a repair that itself fails, a kill
// between a short write and the rest of it or its repair, a kill inside one
// write of more than a page, and a file this process may write but not
// read, whose old bytes cannot be read to be put back.
// `replaced`, when given, is called as soon as the file holds the new bytes:
// once the new file has its name, or once a rewrite in place has written and
// cut them, before the flush that follows. From then on the file holds the
// new text, even when that flush fails and raises.
void ReplaceFileContents(const std::string& path, const ContentsFromCurrentLine& contents,
                         const std::function<void()>& replaced = nullptr);

// Replaces the file's contents with exactly the given bytes, as above, but
// without reading the old file: one that may be written but not read is
// replaced too.
void ReplaceFileContents(const std::string& path, std::string_view bytes);

// Whether anything (a file, a folder, a link) stands at the path. When the
// system cannot tell (for example the folder may not be searched), the answer
// is true, since something may be there. A path holding a NUL names nothing.
bool PathExists(const std::string& path);
