// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The display the program's windows go to, chosen before Qt starts: Qt ends
// the program when it cannot open its display, and it takes a native Wayland
// session over an X display where both are there.
#pragma once

// Whether a display was found, and the connection that found an X display,
// held until Release: an X server that loses its last client resets, and
// refuses connections while it does, so the probe's connection must stay
// until Qt has opened its own. Destroying the choice releases it too.
class DisplayChoice {
public:
    DisplayChoice() = default;
    DisplayChoice(DisplayChoice&& other) noexcept
        : found_(other.found_), connection_(other.connection_), disconnect_(other.disconnect_) {
        other.connection_ = nullptr;
    }
    DisplayChoice& operator=(DisplayChoice&&) = delete;
    ~DisplayChoice() { Release(); }

    // Whether a display can be reached.
    bool Found() const { return found_; }

    // Closes the connection that found the X display, if one is open.
    void Release();

private:
    friend DisplayChoice ChooseDisplay(const char* programName);

    bool found_ = false;
    // The X library's connection and its xcb_disconnect, when X was found.
    void* connection_ = nullptr;
    void* disconnect_ = nullptr;
};

// Chooses the window system for the program's windows and makes sure that it
// can be reached. Call it once, before the QApplication is created, and
// release the choice once the QApplication exists.
//
// - When QT_QPA_PLATFORM names Qt platforms ("name[:options]", several
//   separated by ";"), they stand. When each of them is a display's (xcb, or
//   one of the wayland platforms), one of those displays must be reached.
// - Otherwise the X display (DISPLAY) when it can be reached, where a window
//   places itself and carries the window manager's title bar; failing that,
//   the Wayland display (WAYLAND_SOCKET, WAYLAND_DISPLAY, or "wayland-0" in
//   XDG_RUNTIME_DIR, as Wayland clients look for it) when it can be reached
//   and Qt's Wayland platform is installed: a platform plugin with the key
//   "wayland", whatever its file is called, in QT_QPA_PLATFORM_PLUGIN_PATH
//   or in the "platforms" folder of one of Qt's library paths. The choice
//   is put in QT_QPA_PLATFORM.
//
// An X display counts as reached when the X library (libxcb.so.1, which Qt's
// X platform needs too; loaded at run time) opens a connection to it, a
// Wayland display when its socket takes a connection, which is closed again.
//
// When no display can be reached, prints exactly one line on standard error,
// `PROGRAM: cannot open the display "NAME"`, and returns a choice that found
// none: the caller then ends with status 1. NAME is the display named by the
// variable of the first window system tried that names one (DISPLAY for X;
// for Wayland "WAYLAND_SOCKET=N" for a socket handed over, else
// WAYLAND_DISPLAY; X first when QT_QPA_PLATFORM is unset), or "(none)".
[[nodiscard]] DisplayChoice ChooseDisplay(const char* programName);
