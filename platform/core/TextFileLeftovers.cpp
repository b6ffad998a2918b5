// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The temporary files that killed replacements left behind.
#include "TextFile.h"
#include "TextFileInternal.h"

#include <algorithm>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace textfile {
namespace {

// Whether an entry's name is one of this file's temporary names.
bool IsTemporaryName(std::string_view entry, const std::string& prefix) {
    if (entry.size() != prefix.size() + SuffixLength || entry.substr(0, prefix.size()) != prefix)
        return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

void RemoveLeftovers(int folder, const std::string& name) {
    const int listing = OpenAt(folder, ".", O_RDONLY | O_DIRECTORY);
    if (listing < 0)
        return;
    DIR* entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return;
    }
    const std::string prefix = TemporaryPrefix(name);
    while (const dirent* entry = ::readdir(entries)) {
        if (!IsTemporaryName(entry->d_name, prefix))
            continue;
        UniqueFd leftover(OpenAt(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
        if (!leftover.IsOpen())
            leftover = UniqueFd(OpenAt(folder, entry->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK));
        struct stat opened {};
        struct stat named {};
        if (!leftover.IsOpen() || ::fstat(leftover.Get(), &opened) < 0 ||
            !S_ISREG(opened.st_mode) || ::flock(leftover.Get(), LOCK_EX | LOCK_NB) < 0)
            continue;
        // Removed only while the name still stands for the file whose lock is held.
        if (::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(entries);
}

} // namespace textfile
