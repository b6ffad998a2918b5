// Text files: reading a file's first line and replacing a file's contents,
// with failures raised as EInOutError carrying the program's file error codes
// and messages. Only POSIX and the standard library are used.
#pragma once

#include <string>
#include <string_view>

// Error codes an EInOutError carries. The names stand for the codes the file
// operations below produce; any other code is an operating system error number
// passed on as it is (see InOutCodeFromErrno).
inline constexpr int InOutFileNotFound = 2;
inline constexpr int InOutInvalidFilename = 3;
inline constexpr int InOutTooManyOpenFiles = 4;
inline constexpr int InOutAccessDenied = 5;
inline constexpr int InOutDeviceFailure = 31;
inline constexpr int InOutSharingViolation = 32;
inline constexpr int InOutDiskFull = 112;

// The message for an error code: "File not found" (2), "Invalid filename" (3),
// "Too many open files" (4), "File access denied" (5), "Read beyond end of
// file" (100), "Disk full" (101), "Invalid numeric input" (106), and
// "I/O error <code>" for every other code.
std::string InOutErrorMessage(int code);

// The error code for an errno value of a failed file operation:
//   ENOENT                                   -> 2
//   ENAMETOOLONG, ENOTDIR, EINVAL            -> 3 (a name the file system refuses)
//   EMFILE, ENFILE                           -> 4
//   EACCES, EPERM, EISDIR, EROFS             -> 5
//   EIO                                      -> 31 (its own value, 5, would read as
//                                               "File access denied")
//   EWOULDBLOCK (a lock held elsewhere), ETXTBSY -> 32
//   ENOSPC, EDQUOT                           -> 112
//   anything else                            -> the errno value itself
int InOutCodeFromErrno(int error);

// Raises EInOutError with the code and its message.
[[noreturn]] void RaiseInOutError(int code);

// Opens an existing file for reading, sharing it with other readers but not
// with writers (an advisory flock that another process holds exclusively gives
// code 32), and returns its first line: the bytes up to the first line feed or
// the end of the file, with every carriage return left out. Nothing after the
// first line feed is used; an empty file gives "". The file is closed before
// the function returns or raises.
std::string ReadFirstLine(const std::string& path);

// Replaces the file's contents with exactly the given bytes, atomically: the
// bytes go to a new file in the same folder, which is flushed to disk and then
// renamed over the old one, and the folder is flushed so that the rename
// survives a power cut. An existing file must be writable by this process
// (else code 5, also for a folder of that name) and not locked by another
// process (else code 32); its lock is held until the new file is in place.
// The new file gets the old one's permission bits (and, where the process may
// set them, its owner and group); a file created anew gets 0666 less the
// umask. On any failure the old file is left as it was and no temporary file
// remains.
void ReplaceFileContents(const std::string& path, std::string_view bytes);

// Whether anything (a file, a folder, a link) stands at the path. When the
// system cannot tell (for example the folder may not be searched), the answer
// is true, since something may be there. A path holding a NUL names nothing.
bool PathExists(const std::string& path);
