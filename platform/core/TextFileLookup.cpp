// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Finding the file a name leads to: its links and their owners, and the
// check that it is a regular file.
#include "TextFile.h"
#include "TextFileInternal.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace textfile {
namespace {

// The longest chain of links followed, as the system itself allows.
constexpr int MaxLinks = 40;

// A name holding a NUL cannot be handed to the system: it would name a
// different file, the one its first part names.
void CheckName(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        RaiseInOutError(InOutCode::InvalidFilename);
}

// Splits a path into its folder part ("" for a bare name, "/" for the root)
// and its last part; a last part that names a folder ("", ".", "..") is
// looked at as the folder's own entry ".".
std::pair<std::string, std::string> Split(const std::string& path) {
    const auto slash = path.rfind('/');
    std::string folder;
    std::string name = path;
    if (slash != std::string::npos) {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
    if (name.empty() || name == "..") {
        folder = folder.empty() ? name : folder + "/" + name;
        name = '.'; // a character, not a C string: GCC 12 warns of overlap (-Wrestrict)
    }
    if (folder.empty() && name == ".")
        folder = '.';
    return {folder, name};
}

void EnterFolder(Place& place, const std::string& folder) {
    if (folder.empty())
        return;
    UniqueFd entered(OpenAt(place.Folder, folder.c_str(), O_PATH | O_DIRECTORY));
    if (!entered.IsOpen())
        RaiseErrno(errno);
    place.FolderFd = std::move(entered);
    place.Folder = place.FolderFd.Get();
}

std::string ReadLink(int folder, const std::string& name, off_t sizeHint) {
    std::string target(static_cast<std::size_t>(std::max<off_t>(sizeHint, 63)) + 1, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (length < 0)
            RaiseErrno(errno);
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

} // namespace

Place Resolve(const std::string& path) {
    CheckName(path);
    if (path.empty())
        RaiseInOutError(InOutCode::FileNotFound);
    Place place;
    auto [folder, name] = Split(path);
    EnterFolder(place, folder);
    place.Name = std::move(name);
    for (int links = 0;; ++links) {
        if (::fstatat(place.Folder, place.Name.c_str(), &place.Info, AT_SYMLINK_NOFOLLOW) < 0) {
            if (errno == ENOENT)
                return place;
            RaiseErrno(errno);
        }
        if (!S_ISLNK(place.Info.st_mode)) {
            place.Exists = true;
            return place;
        }
        if (links == MaxLinks)
            RaiseErrno(ELOOP);
        // A link that someone else made could aim this process at any file
        // it may write: only its own links and root's are followed.
        if (place.Info.st_uid != ::geteuid() && place.Info.st_uid != 0)
            RaiseInOutError(InOutCode::AccessDenied);
        const std::string target = ReadLink(place.Folder, place.Name, place.Info.st_size);
        if (target.empty())
            RaiseInOutError(InOutCode::FileNotFound);
        auto [targetFolder, targetName] = Split(target);
        EnterFolder(place, targetFolder);
        place.Name = std::move(targetName);
    }
}

void CheckRegular(const struct stat& info) {
    if (!S_ISREG(info.st_mode))
        RaiseInOutError(InOutCode::AccessDenied);
}

UniqueFd OpenRegular(const Place& place, int flags) {
    UniqueFd file(OpenAt(place.Folder, place.Name.c_str(), flags | O_NONBLOCK | O_NOFOLLOW));
    if (!file.IsOpen())
        return file;
    struct stat info {};
    if (::fstat(file.Get(), &info) < 0)
        RaiseErrno(errno);
    CheckRegular(info);
    return file;
}

} // namespace textfile

bool PathExists(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0)
        return true;
    return errno != ENOENT && errno != ENOTDIR;
}
