// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// What the benchmarks' window watchers share: the clock they time with, the
// X display's root window watched for windows being mapped, window titles,
// and the program they start and watch.
#pragma once

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <utility>

namespace xwatch {

inline double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

inline xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The display in $DISPLAY, with its root window's substructure notifications
// selected, so that every window's mapping and unmapping is seen.
struct RootWatch {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t netWmName = XCB_ATOM_NONE;
    xcb_atom_t utf8 = XCB_ATOM_NONE;
};

// Connects, or says why not under the watcher's name and returns false.
inline bool WatchRoot(RootWatch& watch, const char* who) {
    watch.c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(watch.c)) {
        std::fprintf(stderr, "%s: cannot open the display\n", who);
        return false;
    }
    watch.root = xcb_setup_roots_iterator(xcb_get_setup(watch.c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(watch.c, watch.root, XCB_CW_EVENT_MASK, &mask);
    watch.netWmName = Atom(watch.c, "_NET_WM_NAME");
    watch.utf8 = Atom(watch.c, "UTF8_STRING");
    xcb_flush(watch.c);
    return true;
}

// A window's title: its _NET_WM_NAME, else its WM_NAME.
inline std::string Title(const RootWatch& watch, xcb_window_t w) {
    for (const auto& [property, type] :
         {std::pair{watch.netWmName, watch.utf8},
          std::pair{xcb_atom_t{XCB_ATOM_WM_NAME}, xcb_atom_t{XCB_ATOM_STRING}}}) {
        auto* reply = xcb_get_property_reply(
            watch.c, xcb_get_property(watch.c, 0, w, property, type, 0, 1024), nullptr);
        if (reply) {
            const int length = xcb_get_property_value_length(reply);
            std::string title(static_cast<const char*>(xcb_get_property_value(reply)),
                              static_cast<std::size_t>(length));
            std::free(reply);
            if (!title.empty())
                return title;
        }
    }
    return {};
}

// Starts the program (argv[0] found on PATH, argv ending with a null).
inline pid_t StartProgram(char** argv) {
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    return child;
}

} // namespace xwatch
