// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Replacing a file's contents: the order of the steps, under the folder's lock.
#include "Exceptions.h"
#include "TextFile.h"
#include "TextFileInternal.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

using namespace textfile;

namespace {

// Replaces the file with what `contents` gives for its first line, or, when
// `contents` is null, with `fixed` without reading the file.
void Replace(const std::string& path, const ContentsFromCurrentLine* contents,
             std::string_view fixed, const std::function<void()>& replaced) {
    const LockDeadline deadline;
    Place place = Resolve(path);

    // The folder that is to hold the new file. It is opened for reading so
    // that it can be locked, listed and flushed; a folder that may be written
    // but not read is used without these.
    UniqueFd folder(OpenAt(place.Folder, ".", O_RDONLY | O_DIRECTORY));
    bool folderReadable = folder.IsOpen();
    if (!folderReadable) {
        if (errno != EACCES)
            RaiseErrno(errno);
        folder = UniqueFd(OpenAt(place.Folder, ".", O_PATH | O_DIRECTORY));
        if (!folder.IsOpen())
            RaiseErrno(errno);
    }
    const int dir = folder.Get();
    // Every replacement takes the folder's lock before it reads the current
    // line and keeps it until the new file has its name, so that two saves of
    // the same file never both start from the same old line.
    if (folderReadable)
        WaitForLock(dir, LOCK_EX, deadline);

    // What stands there now, under the lock.
    place.Exists = ::fstatat(dir, place.Name.c_str(), &place.Info, AT_SYMLINK_NOFOLLOW) == 0;
    if (!place.Exists && errno != ENOENT)
        RaiseErrno(errno);
    place.Folder = dir;

    // The existing file must be writable as it stands: this is what refuses a
    // read-only file or a folder of that name, which a rename alone would not.
    // Its lock keeps other writers (and readers) out until the new file is in.
    UniqueFd old;
    if (place.Exists) {
        CheckRegular(place.Info);
        if ((place.Info.st_mode & 0222) == 0)
            RaiseInOutError(InOutCode::AccessDenied);
        old = OpenRegular(place, O_RDWR);
        // Only a replacement that needs no line writes a file it may not read.
        if (!old.IsOpen() && errno == EACCES && contents == nullptr)
            old = OpenRegular(place, O_WRONLY);
        if (!old.IsOpen()) {
            if (errno != ENOENT)
                RaiseErrno(errno);
            place.Exists = false; // removed meanwhile by something that ignores the lock
        } else {
            WaitForLock(old.Get(), LOCK_EX, deadline);
            if (::fstat(old.Get(), &place.Info) < 0)
                RaiseErrno(errno);
        }
    }

    std::string bytes(fixed);
    if (contents != nullptr) {
        std::optional<std::string> currentLine;
        if (old.IsOpen())
            currentLine = ReadLineFrom(old.Get(), place.Info.st_size);
        std::optional<std::string> wanted = (*contents)(currentLine);
        if (!wanted)
            return;
        bytes = std::move(*wanted);
    }

    if (folderReadable)
        RemoveLeftovers(dir, place.Name);

    const OldFile oldFile{old.Get(), place.Info};
    TemporaryName temporary(dir);
    UniqueFd fresh =
        MakeNewFile(dir, place.Name, place.Exists ? &oldFile : nullptr, bytes, temporary);
    if (!fresh.IsOpen()) {
        // A new file could not be what the old one is, or could not be made:
        // the old file takes the bytes itself. Once they are in, the file
        // holds the new text, whether or not its flush then fails.
        RewriteInPlace(oldFile, bytes);
        if (replaced)
            replaced();
        if (FsyncRetrying(old.Get()) < 0)
            RaiseErrno(errno);
        return;
    }

    if (Retrying(
            [&] { return ::renameat(dir, temporary.Name().c_str(), dir, place.Name.c_str()); }) < 0)
        RaiseErrno(errno);
    temporary.Keep();
    // The new file has its name. Its bytes are on disk already, so closing
    // can tell nothing new; the old file and the folder are let go at once,
    // so that other games need not wait for the folder's flush.
    fresh = UniqueFd();
    old = UniqueFd();
    if (folderReadable)
        ::flock(dir, LOCK_UN);
    if (replaced)
        replaced();

    // A file system that cannot flush a folder (EINVAL) keeps its renames in
    // its own way; any other failure means the rename may not be on disk.
    if (folderReadable && FsyncRetrying(dir) < 0 && errno != EINVAL)
        RaiseErrno(errno);
}

} // namespace

void ReplaceFileContents(const std::string& path, const ContentsFromCurrentLine& contents,
                         const std::function<void()>& replaced) {
    Replace(path, &contents, {}, replaced);
}

void ReplaceFileContents(const std::string& path, std::string_view bytes) {
    Replace(path, nullptr, bytes, nullptr);
}
