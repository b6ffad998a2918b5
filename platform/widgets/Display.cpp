// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "Display.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLibrary>
#include <QPluginLoader>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <dlfcn.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

enum class WindowSystem { X, Wayland, Other };

// The value of an environment variable that is set and not empty, or null.
const char* Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The three calls of the X library that tell whether a display answers.
struct XcbConnection;
using XcbConnect = XcbConnection* (*)(const char* displayName, int* screen);
using XcbConnectionHasError = int (*)(XcbConnection* connection);
using XcbDisconnect = void (*)(XcbConnection* connection);

// Opens a connection to the X display and hands it to the choice; false when
// the display cannot be reached.
bool ConnectX(void*& connection, void*& disconnect) {
    if (Named("DISPLAY") == nullptr)
        return false;
    // The library stays loaded: Qt's X platform goes on with it.
    void* xcb = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (xcb == nullptr)
        return false;
    const auto connect = reinterpret_cast<XcbConnect>(::dlsym(xcb, "xcb_connect"));
    const auto hasError =
        reinterpret_cast<XcbConnectionHasError>(::dlsym(xcb, "xcb_connection_has_error"));
    void* const close = ::dlsym(xcb, "xcb_disconnect");
    if (connect == nullptr || hasError == nullptr || close == nullptr)
        return false;
    // On failure the library hands back a connection in an error state, which
    // it also takes back.
    XcbConnection* const opened = connect(nullptr, nullptr);
    if (opened == nullptr)
        return false;
    if (hasError(opened) != 0) {
        reinterpret_cast<XcbDisconnect>(close)(opened);
        return false;
    }
    connection = opened;
    disconnect = close;
    return true;
}

// The socket a Wayland client connects to: WAYLAND_DISPLAY, "wayland-0" when
// unset, taken in XDG_RUNTIME_DIR unless it is an absolute path. Empty when
// there is none.
std::string WaylandSocketPath() {
    const char* name = Named("WAYLAND_DISPLAY");
    if (name == nullptr)
        name = "wayland-0";
    if (name[0] == '/')
        return name;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/')
        return {};
    return std::string(runtime) + '/' + name;
}

bool WaylandReached() {
    // A compositor that starts a client may hand it a connected socket.
    if (const char* handed = Named("WAYLAND_SOCKET")) {
        char* end = nullptr;
        errno = 0;
        const long fd = std::strtol(handed, &end, 10);
        struct stat status {};
        return errno == 0 && *end == '\0' && fd >= 0 && fd <= INT_MAX &&
               ::fstat(static_cast<int>(fd), &status) == 0 && S_ISSOCK(status.st_mode);
    }
    const std::string path = WaylandSocketPath();
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    int result;
    do
        result = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (result != 0 && errno == EINTR);
    ::close(socket);
    return result == 0;
}

// Whether Qt's Wayland platform ("wayland") is installed where Qt looks for
// its platforms: in QT_QPA_PLATFORM_PLUGIN_PATH, then in "platforms" under
// each of its library paths (QT_PLUGIN_PATH and the plugin folder it was
// built with). Like Qt, it goes by the key each plugin declares in its
// metadata, not by the plugin's file name, which changed between releases
// (libqwayland-generic.so, libqwayland.so); the metadata is read without
// loading the plugin.
bool WaylandPlatformInstalled() {
    QStringList folders;
    const QString platformFolder = QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM_PLUGIN_PATH"));
    if (!platformFolder.isEmpty())
        folders.append(platformFolder);
    for (const QString& folder : QCoreApplication::libraryPaths())
        folders.append(folder + QStringLiteral("/platforms"));
    for (const QString& folder : folders) {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
        for (const QFileInfo& file : files) {
            if (!QLibrary::isLibrary(file.fileName()))
                continue;
            const QJsonObject metaData = QPluginLoader(file.filePath()).metaData();
            // The interface of a platform, whatever its version.
            if (!metaData.value(QStringLiteral("IID"))
                     .toString()
                     .startsWith(u"org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface."))
                continue;
            const QJsonArray keys = metaData.value(QStringLiteral("MetaData"))
                                        .toObject()
                                        .value(QStringLiteral("Keys"))
                                        .toArray();
            for (const QJsonValue& key : keys)
                if (key.toString().compare(u"wayland", Qt::CaseInsensitive) == 0)
                    return true;
        }
    }
    return false;
}

// The window system of a Qt platform named in QT_QPA_PLATFORM, whose names
// Qt takes regardless of case.
WindowSystem SystemOf(std::string_view platform) {
    const std::string name(platform.substr(0, platform.find(':')));
    if (::strcasecmp(name.c_str(), "xcb") == 0)
        return WindowSystem::X;
    if (::strncasecmp(name.c_str(), "wayland", 7) == 0)
        return WindowSystem::Wayland;
    return WindowSystem::Other;
}

} // namespace

void DisplayChoice::Release() {
    if (connection_ != nullptr)
        reinterpret_cast<XcbDisconnect>(disconnect_)(static_cast<XcbConnection*>(connection_));
    connection_ = nullptr;
}

DisplayChoice ChooseDisplay(const char* programName) {
    DisplayChoice choice;
    // The window systems to try, in turn.
    std::vector<WindowSystem> tried;
    const char* const named = Named("QT_QPA_PLATFORM");
    if (named != nullptr) {
        std::string_view platforms = named;
        while (!platforms.empty()) {
            const std::size_t end = platforms.find(';');
            const std::string_view platform = platforms.substr(0, end);
            platforms =
                end == std::string_view::npos ? std::string_view() : platforms.substr(end + 1);
            if (!platform.empty())
                tried.push_back(SystemOf(platform));
        }
        // A platform without a display of these (offscreen, a frame
        // buffer...), or none at all: Qt opens it itself.
        if (tried.empty() ||
            std::find(tried.begin(), tried.end(), WindowSystem::Other) != tried.end()) {
            choice.found_ = true;
            return choice;
        }
    } else {
        tried = {WindowSystem::X, WindowSystem::Wayland};
    }

    for (const WindowSystem system : tried) {
        if (system == WindowSystem::X)
            choice.found_ = ConnectX(choice.connection_, choice.disconnect_);
        else // unless the player named it, Qt's Wayland platform must be there
            choice.found_ = WaylandReached() && (named != nullptr || WaylandPlatformInstalled());
        if (choice.found_) {
            if (named == nullptr)
                ::setenv("QT_QPA_PLATFORM", system == WindowSystem::X ? "xcb" : "wayland", 1);
            return choice;
        }
    }

    std::string display;
    for (const WindowSystem system : tried) {
        if (system == WindowSystem::X) {
            if (const char* name = Named("DISPLAY"))
                display = name;
        } else if (const char* handed = Named("WAYLAND_SOCKET")) {
            // A Wayland client takes the handed socket over WAYLAND_DISPLAY.
            display = std::string("WAYLAND_SOCKET=") + handed;
        } else if (const char* name = Named("WAYLAND_DISPLAY")) {
            display = name;
        }
        if (!display.empty())
            break;
    }
    std::fprintf(stderr, "%s: cannot open the display \"%s\"\n", programName,
                 display.empty() ? "(none)" : display.c_str());
    return choice;
}
