// A private X display with a window manager, and the child processes that the
// desktop tests start on it. Every process started here is ended by its id
// when its owner goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

struct CommandResult {
    int ExitCode = -1; // -1 when the command did not end by itself in time
    std::string Output;
};

// Runs a command to its end with `environment` added to this process's one,
// and returns its exit code and standard output.
CommandResult RunCommand(const std::vector<std::string>& command,
                         const std::vector<std::string>& environment,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A process running alongside the test. Its standard output can be read
// line by line.
class ChildProcess {
public:
    enum class Output { Discard, Read };

    // `pipeFd`, when not -1, is a descriptor of the child that writes into a
    // pipe this side reads (Xvfb's -displayfd); Output::Read reads fd 1.
    ChildProcess(const std::vector<std::string>& command,
                 const std::vector<std::string>& environment, Output output, int pipeFd = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits until the child has written a line equal to `line`, after the
    // line an earlier call found; false when the timeout passes first.
    bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout);
    // Waits until the child has written `count` lines in all; false when the
    // timeout passes first.
    bool WaitForLines(std::size_t count, std::chrono::milliseconds timeout);
    // The lines the child has written so far, read without waiting.
    std::vector<std::string> Lines();

private:
    void ReadAvailable(std::chrono::milliseconds wait);

    pid_t pid_ = -1;
    int readFd_ = -1;
    std::string partial_;
    std::vector<std::string> lines_;
    std::size_t consumed_ = 0;
};

// Xvfb on a display of its own choice, with openbox managing its windows.
// openbox maximises the focused window on Alt+F10 and resizes windows by
// dragging the corners of their frames.
class XSession {
public:
    XSession(int screenWidth, int screenHeight);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // "DISPLAY=:n", to add to the environment of programs shown there.
    const std::string& DisplayVariable() const { return displayVariable_; }

    CommandResult Run(const std::vector<std::string>& command) const;

private:
    // A folder for the window manager's configuration, removed at the end.
    struct TempDir {
        TempDir();
        ~TempDir();
        std::string Path;
    };

    TempDir configDir_;
    std::string displayVariable_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> windowManager_;
};
