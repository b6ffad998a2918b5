// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Starts a program under the X display in $DISPLAY and reports, from outside
// the program, when its windows are mapped:
//
//   mapwatch [--answer TITLE] [--until TITLE] -- PROGRAM [ARG...]
//
// Prints one line per mapped top-level window with a title:
//   map <ms since start> <peak resident kB at that moment> <title>
// With --answer, when a window of that title maps, Enter is typed into it
// (through xdotool, which must be on PATH) and the line
//   answer <ms since start>
// is printed just before. Stops when a window titled --until (or, without it,
// the --answer window) has mapped, then ends the program.
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

long PeakKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

std::string Title(xcb_connection_t* c, xcb_window_t w, xcb_atom_t netWmName, xcb_atom_t utf8) {
    for (const auto& [property, type] : {std::pair{netWmName, utf8},
                                         std::pair{xcb_atom_t{XCB_ATOM_WM_NAME},
                                                   xcb_atom_t{XCB_ATOM_STRING}}}) {
        auto* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr);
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

} // namespace

int main(int argc, char** argv) {
    std::string answerTitle, untilTitle;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--answer") == 0 && i + 1 < argc)
            answerTitle = argv[++i];
        else if (std::strcmp(argv[i], "--until") == 0 && i + 1 < argc)
            untilTitle = argv[++i];
    }
    if (i + 1 >= argc) {
        std::fprintf(stderr, "usage: mapwatch [--answer TITLE] [--until TITLE] -- PROGRAM...\n");
        return 2;
    }
    if (untilTitle.empty())
        untilTitle = answerTitle;

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "mapwatch: cannot open the display\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t netWmName = Atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
    xcb_flush(c);

    const double start = NowMs();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[i + 1], argv + i + 1);
        _exit(127);
    }

    int result = 1;
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        const xcb_window_t window =
            mapped ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window : 0;
        std::free(event);
        if (!mapped)
            continue;
        const double at = NowMs() - start;
        const long peak = PeakKb(child);
        const std::string title = Title(c, window, netWmName, utf8);
        if (title.empty())
            continue;
        std::printf("map %.1f %ld %s\n", at, peak, title.c_str());
        if (!answerTitle.empty() && title == answerTitle) {
            std::printf("answer %.1f\n", NowMs() - start);
            std::fflush(stdout);
            if (fork() == 0) {
                execlp("xdotool", "xdotool", "key", "Return", static_cast<char*>(nullptr));
                _exit(127);
            }
        }
        std::fflush(stdout);
        if (title == untilTitle) {
            result = 0;
            break;
        }
    }
    kill(child, SIGTERM);
    while (waitpid(-1, nullptr, 0) > 0) {
    }
    xcb_disconnect(c);
    return result;
}
