// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Starts the game under the X display in $DISPLAY (no window manager), when
// its start-up shows an error box and no stake dialog, and times from outside
// the program the three steps a player takes:
//
//   boxwatch BOX_TITLE WINDOW_TITLE -- PROGRAM [ARG...]
//
// 1. the box (a window titled BOX_TITLE) is mapped; Enter is typed into it;
// 2. the box is unmapped and the main window (WINDOW_TITLE) is mapped;
// 3. the main window is given the focus and five Tabs and a space are typed
//    into it (from the throw button on to "Выход" and pressing it); the
//    program ends.
// The keys go through xdotool, which must be on PATH; the moments of the keys
// are those at which the X server delivers them to the window, seen here
// through a key selection of this watcher's own: Enter when it is pressed
// (the box closes then), the space when it is let go (a button is pressed
// then). Prints:
//   box <ms from the start to the box mapped>
//   dismissed <ms from Enter to the box unmapped> <ms from Enter to the window mapped>
//   exited <ms from the space to the end of the program> <exit status>
// and returns 0 when all three steps were seen.
#include "XWatch.h"

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace xwatch;

namespace {

// Types the keys (xdotool's names) into the window that has the focus.
void Keys(std::vector<const char*> keys) {
    keys.insert(keys.begin(), {"xdotool", "key", "--delay", "30"});
    keys.push_back(nullptr);
    if (fork() == 0) {
        execvp(keys[0], const_cast<char* const*>(keys.data()));
        _exit(127);
    }
}

void SelectKeys(xcb_connection_t* c, xcb_window_t w) {
    const uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
        std::fprintf(stderr, "usage: boxwatch BOX_TITLE WINDOW_TITLE -- PROGRAM...\n");
        return 2;
    }
    const std::string boxTitle = argv[1];
    const std::string windowTitle = argv[2];

    RootWatch watch;
    if (!WatchRoot(watch, "boxwatch"))
        return 2;
    xcb_connection_t* c = watch.c;

    const double start = NowMs();
    const pid_t child = StartProgram(argv + 4);

    xcb_window_t box = 0;
    xcb_window_t window = 0;
    double enter = -1;
    double boxGone = -1;
    int releases = 0;
    double space = -1;
    while (space < 0) {
        xcb_generic_event_t* event = xcb_wait_for_event(c);
        if (event == nullptr)
            break;
        const double at = NowMs();
        const int type = event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY) {
            const xcb_window_t mapped = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            const std::string title = Title(watch, mapped);
            if (box == 0 && title == boxTitle) {
                box = mapped;
                std::printf("box %.1f\n", at - start);
                SelectKeys(c, box);
                xcb_flush(c);
                Keys({"Return"});
            } else if (box != 0 && window == 0 && title == windowTitle) {
                window = mapped;
                std::printf("dismissed %.1f %.1f\n", boxGone - enter, at - enter);
                SelectKeys(c, window);
                xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
                xcb_flush(c);
                usleep(200000);
                Keys({"Tab", "Tab", "Tab", "Tab", "Tab", "space"});
            }
        } else if (type == XCB_UNMAP_NOTIFY &&
                   reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == box &&
                   boxGone < 0) {
            boxGone = at;
        } else if (type == XCB_KEY_PRESS) {
            if (reinterpret_cast<xcb_key_press_event_t*>(event)->event == box && enter < 0)
                enter = at;
        } else if (type == XCB_KEY_RELEASE) {
            // A button is pressed when the space is let go.
            if (reinterpret_cast<xcb_key_release_event_t*>(event)->event == window &&
                ++releases == 6)
                space = at;
        }
        std::free(event);
        std::fflush(stdout);
    }
    int status = -1;
    while (space >= 0) {
        const pid_t ended = waitpid(-1, &status, 0);
        if (ended == child || ended < 0)
            break;
    }
    const double end = NowMs();
    int result = 1;
    if (space >= 0 && WIFEXITED(status)) {
        std::printf("exited %.1f %d\n", end - space, WEXITSTATUS(status));
        result = 0;
    } else {
        kill(child, SIGTERM);
    }
    while (waitpid(-1, nullptr, 0) > 0) {
    }
    xcb_disconnect(c);
    return result;
}
