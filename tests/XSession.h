// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// A private desktop for the C++ tests that drive real windows, and the child
// processes they start on it. The desktop itself (the X server on a display of
// its own, the window manager, the waits for both, the cleanup, and what a
// wait explains when it gives up) is the desktop library's, tests/desktop/
// desktop.sh, run here as a child in its serve mode: this side reads the
// display from it and keeps its standard input open for as long as the
// desktop is wanted. Every process started here is ended by its id when its
// owner goes; if the test process dies, the library sees its input end and
// cleans up all the same.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

struct CommandResult {
    int ExitCode = -1; // -1 when the command did not end by itself in time
    std::string Output;
    std::string Errors;
};

// Runs a command to its end with `environment` added to this process's one,
// and returns its exit code, standard output and standard error.
CommandResult RunCommand(const std::vector<std::string>& command,
                         const std::vector<std::string>& environment,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A process running alongside the test.
class ChildProcess {
public:
    // Every member of these option structs has an initializer, so that a
    // designated initializer may leave any of them out.
    struct Streams {
        bool ReadOutput = false; // standard output is read line by line; else discarded
        std::string ErrorFile{}; // standard error goes into this file; empty: the test's own
        bool HoldInput = false;  // standard input is a pipe, open until the child is stopped
    };

    ChildProcess(const std::vector<std::string>& command,
                 const std::vector<std::string>& environment, Streams streams);
    // Closes the child's input, if held, and gives it a moment to end; then
    // SIGTERM, and SIGKILL if it is still there a second later.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    const std::string& ErrorFile() const { return errorFile_; }

    // Waits until the child has written a line equal to `line`, after the
    // line an earlier call found; false when the timeout passes first.
    bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout);
    // Waits until the child has written `count` lines in all; false when the
    // timeout passes first or the child closes its output.
    bool WaitForLines(std::size_t count, std::chrono::milliseconds timeout);
    // The lines the child has written so far, read without waiting.
    std::vector<std::string> Lines();

private:
    void ReadAvailable(std::chrono::milliseconds wait);

    pid_t pid_ = -1;
    int readFd_ = -1;
    int inputFd_ = -1;
    std::string errorFile_;
    std::string partial_;
    std::vector<std::string> lines_;
    std::size_t consumed_ = 0;
};

// A private desktop: Xvfb on a display of its own choice, with openbox
// managing its windows unless told otherwise.
class XSession {
public:
    struct Options {
        int ScreenWidth = 1024;
        int ScreenHeight = 768;
        bool WindowManager = true;
        std::string WindowManagerConfig{}; // openbox's rc.xml; empty: its default one
        // The screenshots of the whole screen that a wait takes when it gives
        // up go to the folder `Screenshots` (empty: a new one under TMPDIR),
        // as `Name`-timeout-N.png.
        std::string Name = "xsession";
        std::string Screenshots{};
    };

    // Throws std::runtime_error when the desktop does not come up; what went
    // wrong is then on the test's standard error.
    explicit XSession(const Options& options);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // "DISPLAY=:n", to add to the environment of programs shown there.
    const std::string& DisplayVariable() const { return displayVariable_; }
    // The desktop's scratch folder, removed with it.
    const std::string& Folder() const { return folder_; }

    CommandResult Run(const std::vector<std::string>& command) const;

    // Starts a program on this display, in the locale C.UTF-8, with
    // `environment` added (which may name another); its standard error goes
    // into a file in Folder(), for Explain.
    std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& command,
                                        std::vector<std::string> environment,
                                        bool readOutput = true);

    struct Window {
        std::string Id;     // empty when the wait gave up
        std::string Report; // then: what Explain says
    };
    // Waits until a window titled exactly `title` is mapped. Gives up at once
    // when `program` has ended, and after `timeout` otherwise.
    Window WaitForWindow(const std::string& title, const ChildProcess& program,
                         std::chrono::milliseconds timeout) const;

    // What a wait on `program` says when it gives up, after the line `what`:
    // the last 40 lines of its standard error; whether it still runs and what
    // it is blocked in; the titles of the mapped windows; the path of a
    // screenshot of the whole screen.
    std::string Explain(const ChildProcess& program, const std::string& what) const;

private:
    std::vector<std::string> LibraryEnvironment(const ChildProcess& program) const;

    Options options_;
    std::string displayVariable_;
    std::string folder_;
    int started_ = 0;
    std::unique_ptr<ChildProcess> server_;
};
