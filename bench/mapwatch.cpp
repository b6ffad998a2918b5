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
#include "XWatch.h"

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

using namespace xwatch;

namespace {

long PeakKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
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

    RootWatch watch;
    if (!WatchRoot(watch, "mapwatch"))
        return 2;
    xcb_connection_t* c = watch.c;

    const double start = NowMs();
    const pid_t child = StartProgram(argv + i + 1);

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
        const std::string title = Title(watch, window);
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
