// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "XSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

#ifndef TAMBREL_DESKTOP_LIBRARY
#error "TAMBREL_DESKTOP_LIBRARY must name the desktop library (desktop.sh)"
#endif

// Starts child processes with redirected streams, collects what they write and ends them, and on
// top of that runs a private desktop through a bash library. Spawn does the fork and exec for both
// users of it: RunCommand, which blocks until a command is over, and ChildProcess, which keeps a
// child running and gathers its output line by line. XSession holds one ChildProcess for the
// desktop, learns its display and folder from the lines it prints, and hands these on as
// environment variables to the programs and library commands it starts.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The environment for a child: this process's, with `added` overriding.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& added) {
    // An inherited variable is dropped, not merely followed by the new one, because a program that
    // finds a name twice may use either. With "DISPLAY=:5" added, an inherited "DISPLAY=:0" is
    // left out.
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        bool overridden = false;
        for (const std::string& extra : added)
            overridden = overridden || extra.substr(0, extra.find('=')) == name;
        if (!overridden)
            result.push_back(variable);
    }
    result.insert(result.end(), added.begin(), added.end());
    return result;
}

// The pointers borrow the strings' own storage, so `strings` must outlive them and stay unchanged.
// The null at the end is how exec finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::runtime_error SystemError(const char* call) {
    return std::runtime_error(std::string(call) + ": " + std::strerror(errno));
}

// Where a child's standard streams go. Input not piped comes from /dev/null,
// output not piped goes there; errors not piped go to `ErrorFile`, or where
// this process's own go when that is empty.
struct Redirections {
    bool PipeInput = false;
    bool PipeOutput = false;
    bool PipeErrors = false;
    std::string ErrorFile{};
};

// A started child and this side's ends of its pipes (-1 where none).
struct Spawned {
    // Whoever receives this owns it: the descriptors must be closed and the process waited for.
    pid_t Pid = -1;
    int Input = -1;
    int Output = -1;
    int Errors = -1;
};

// Throws std::runtime_error when a pipe, a file or the fork fails, with the descriptors opened so
// far closed. A program that cannot be executed does not throw: the child then exits with 127. The
// argument and environment arrays are built before the fork, since allocating in the child could
// wait on a lock that another thread held at that moment.
Spawned Spawn(std::vector<std::string> command, const std::vector<std::string>& environment,
              const Redirections& redirections) {
    std::vector<std::string> env = MergedEnvironment(environment);
    std::vector<char*> argv = Pointers(command);
    std::vector<char*> envp = Pointers(env);
    // For each of the three streams: the child's end and this side's end.
    int child[3] = {-1, -1, -1};
    int parent[3] = {-1, -1, -1};
    const auto closeAll = [&] {
        for (int* ends : {child, parent})
            for (int i = 0; i < 3; ++i)
                if (ends[i] >= 0)
                    close(ends[i]);
    };
    const bool piped[3] = {redirections.PipeInput, redirections.PipeOutput,
                           redirections.PipeErrors};
    for (int stream = 0; stream < 3; ++stream) {
        const char* failed = nullptr;
        if (piped[stream]) {
            // Close-on-exec keeps this side's ends out of the children. A child that inherited the
            // writing end of a held input would keep that pipe open, and its reader would never
            // see the end of input.
            int fds[2] = {-1, -1};
            if (pipe2(fds, O_CLOEXEC) != 0)
                failed = "pipe";
            // fds[0] is the reading end. The child reads from stream 0 and writes to streams 1 and
            // 2, so the ends swap roles for input.
            child[stream] = stream == 0 ? fds[0] : fds[1];
            parent[stream] = stream == 0 ? fds[1] : fds[0];
        } else if (stream < 2) {
            // Opened for both directions, so the same call serves as input and as output.
            child[stream] = open("/dev/null", O_RDWR | O_CLOEXEC);
            failed = child[stream] < 0 ? "open /dev/null" : nullptr;
        } else if (!redirections.ErrorFile.empty()) {
            child[stream] = open(redirections.ErrorFile.c_str(),
                                 O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            failed = child[stream] < 0 ? "open the error file" : nullptr;
        }
        if (failed != nullptr) {
            // Built before closeAll, whose close calls may change errno.
            const auto failure = SystemError(failed);
            closeAll();
            throw failure;
        }
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec; dup2 clears
        // close-on-exec on the copies.
        for (int stream = 0; stream < 3; ++stream)
            if (child[stream] >= 0)
                dup2(child[stream], stream);
        // The program is looked up along this process's PATH, even when `environment` brings
        // another.
        execvpe(argv[0], argv.data(), envp.data());
        // Unlike exit, this neither runs the exit handlers nor flushes the buffers copied from the
        // parent, which would write their text twice.
        _exit(127);
    }
    for (int& end : child)
        if (end >= 0) {
            // While this side held a writing end, reading the child's output would never reach its
            // end. Resetting to -1 keeps closeAll from closing the same number again after a
            // failed fork.
            close(end);
            end = -1;
        }
    if (pid < 0) {
        const auto failure = SystemError("fork");
        closeAll();
        throw failure;
    }
    return {pid, parent[0], parent[1], parent[2]};
}

// Waits up to `timeout` for the child to end by itself; true when it did.
bool Reaped(pid_t pid, std::chrono::milliseconds timeout) {
    // The child is checked before the clock, so even a zero timeout looks once. True also means
    // that the process has been collected: its id may be reused and must not be signalled any
    // more.
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
}

// Ends a child: SIGTERM, then SIGKILL if it is still there after a second.
void Stop(pid_t pid) {
    // kill takes 0 and negative ids as groups of processes, and -1 as every process it may signal.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (Reaped(pid, 1s))
        return;
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait needs no limit; it also keeps a zombie
    // from staying behind.
    waitpid(pid, nullptr, 0);
}

// Seconds with three decimals, as the desktop library reads its timeout.
std::string Seconds(std::chrono::milliseconds duration) {
    // The padding matters: 2050 ms gives "2.050", where an unpadded remainder would give "2.50".
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(duration.count() / 1000),
                  static_cast<long long>(duration.count() % 1000));
    return text;
}

} // namespace

CommandResult RunCommand(const std::vector<std::string>& command,
                         const std::vector<std::string>& environment,
                         std::chrono::milliseconds timeout) {
    const Spawned child = Spawn(command, environment, {.PipeOutput = true, .PipeErrors = true});
    // One deadline covers both the reading and the wait for the exit.
    const auto deadline = Clock::now() + timeout;
    CommandResult result;
    // Both pipes are watched together. Reading one to its end first could leave the child blocked
    // on the other once that is full.
    pollfd watch[2] = {{child.Output, POLLIN, 0}, {child.Errors, POLLIN, 0}};
    std::string* into[2] = {&result.Output, &result.Errors};
    while ((watch[0].fd >= 0 || watch[1].fd >= 0) && Clock::now() < deadline) {
        // The short wait brings the loop back to the deadline even when the child is silent.
        if (poll(watch, 2, 20) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not just POLLIN: a hang-up without data must reach the read, which
            // then returns 0 and closes the pipe.
            if (watch[i].fd < 0 || watch[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(watch[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(watch[i].fd);
                watch[i].fd = -1; // poll skips negative descriptors
            }
        }
    }
    // A pipe ends only when its last writer is gone, so a background process that inherited it can
    // hold this up until the deadline.
    const bool ended = watch[0].fd < 0 && watch[1].fd < 0;
    for (const pollfd& open : watch)
        if (open.fd >= 0)
            close(open.fd);
    while (ended && Clock::now() < deadline) {
        int status = 0;
        if (waitpid(child.Pid, &status, WNOHANG) == child.Pid) {
            // A command that exits with 3 gives 3; one ended by a signal gives 128, whatever the
            // signal.
            result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            return result;
        }
        std::this_thread::sleep_for(1ms);
    }
    // Reached when time ran out. ExitCode stays -1, while the output read so far is still
    // returned.
    Stop(child.Pid);
    return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& command,
                           const std::vector<std::string>& environment, Streams streams)
    : errorFile_(std::move(streams.ErrorFile)) {
    // Uses the member, because `streams.ErrorFile` has already been moved from.
    const Spawned child = Spawn(command, environment,
                                {.PipeInput = streams.HoldInput,
                                 .PipeOutput = streams.ReadOutput,
                                 .ErrorFile = errorFile_});
    pid_ = child.Pid;
    inputFd_ = child.Input;
    readFd_ = child.Output;
}

ChildProcess::~ChildProcess() {
    // A child that serves while its input lasts ends by itself once it is
    // closed, cleaning up after it; the signals are for the others.
    if (inputFd_ >= 0) {
        close(inputFd_);
        if (Reaped(pid_, 5s))
            pid_ = -1;
    }
    // Does nothing if the child was collected above. The output pipe is closed only afterwards, so
    // a child that writes while cleaning up is not ended by SIGPIPE.
    Stop(pid_);
    if (readFd_ >= 0)
        close(readFd_);
}

// Makes at most one read per call, so callers loop. At the end of the output readFd_ becomes -1,
// which tells the waits that no more lines can come.
void ChildProcess::ReadAvailable(std::chrono::milliseconds wait) {
    if (readFd_ < 0)
        return;
    pollfd watch{readFd_, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(wait.count())) <= 0)
        return;
    char buffer[4096];
    const ssize_t n = read(readFd_, buffer, sizeof buffer);
    if (n <= 0) {
        close(readFd_);
        readFd_ = -1;
        return;
    }
    partial_.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    // One read may hold several lines or part of one: "ab\ncd" adds "ab" and leaves "cd" in
    // partial_ until its newline arrives.
    while ((end = partial_.find('\n')) != std::string::npos) {
        lines_.push_back(partial_.substr(0, end));
        partial_.erase(0, end + 1);
    }
}

bool ChildProcess::WaitForLine(const std::string& line, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Lines passed over are not looked at again. After "shown" and "size 305x345", a wait for
        // the second moves consumed_ to 2, and a later wait for "shown" needs a new one. Lines
        // already read are compared before the deadline is checked.
        for (; consumed_ < lines_.size(); ++consumed_) {
            if (lines_[consumed_] == line) {
                ++consumed_;
                return true;
            }
        }
        if (Clock::now() >= deadline || readFd_ < 0)
            return false;
        ReadAvailable(10ms);
    }
}

// Counts from the child's first line, regardless of what WaitForLine has consumed.
bool ChildProcess::WaitForLines(std::size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (lines_.size() < count) {
        if (Clock::now() >= deadline || readFd_ < 0)
            return false;
        ReadAvailable(10ms);
    }
    return true;
}

std::vector<std::string> ChildProcess::Lines() {
    ReadAvailable(0ms);
    return lines_;
}

XSession::XSession(const Options& options) : options_(options) {
    std::vector<std::string> command = {"bash", TAMBREL_DESKTOP_LIBRARY, "serve"};
    if (!options.WindowManager)
        command.push_back("--no-wm");
    if (!options.WindowManagerConfig.empty()) {
        command.push_back("--wm-config");
        command.push_back(options.WindowManagerConfig);
    }
    // With the default options this is "1024x768x24".
    command.push_back(std::to_string(options.ScreenWidth) + "x" +
                      std::to_string(options.ScreenHeight) + "x24");
    // The library's own complaints go to the test's standard error.
    server_ = std::make_unique<ChildProcess>(
        command,
        std::vector<std::string>{"DESKTOP_NAME=" + options.Name,
                                 "DESKTOP_SHOTS=" + options.Screenshots},
        ChildProcess::Streams{.ReadOutput = true, .HoldInput = true});
    // If this or the check below throws, server_ is already a complete member, so its destructor
    // still ends the child.
    if (!server_->WaitForLines(2, 90s))
        throw std::runtime_error("the private desktop did not start (the desktop library says "
                                 "why above; are the packages of scripts/deps.sh test there?)");
    // The display is kept as a whole "DISPLAY=:n" entry, ready for an environment; of the folder
    // only the part after "=" is kept.
    for (const std::string& line : server_->Lines()) {
        if (line.rfind("DISPLAY=", 0) == 0)
            displayVariable_ = line;
        else if (line.rfind("DESKTOP_TMP=", 0) == 0)
            folder_ = line.substr(line.find('=') + 1);
    }
    if (displayVariable_.empty() || folder_.empty())
        throw std::runtime_error("the desktop library did not name its display and folder");
}

// The programs started here belong to their owners, who end them first; the
// library then ends the window manager and the server.
XSession::~XSession() = default;

CommandResult XSession::Run(const std::vector<std::string>& command) const {
    return RunCommand(command, {displayVariable_});
}

std::unique_ptr<ChildProcess> XSession::Start(const std::vector<std::string>& command,
                                              std::vector<std::string> environment,
                                              bool readOutput) {
    // In a UTF-8 locale, as desktop_start_program starts its programs: under
    // the C locale of a login without LANG, Qt writes a Cyrillic title that
    // the X tools do not match.
    const bool named = std::any_of(environment.begin(), environment.end(),
                                   [](const std::string& v) { return v.rfind("LC_ALL=", 0) == 0; });
    if (!named)
        environment.push_back("LC_ALL=C.UTF-8");
    environment.push_back(displayVariable_);
    // A number per program, client0.err, client1.err and so on, keeps one program's errors from
    // overwriting another's.
    const std::string errors = folder_ + "/client" + std::to_string(started_++) + ".err";
    return std::make_unique<ChildProcess>(
        command, environment, ChildProcess::Streams{.ReadOutput = readOutput, .ErrorFile = errors});
}

// Each library command is a new bash process, which learns through these variables which desktop
// and which program it is about.
std::vector<std::string> XSession::LibraryEnvironment(const ChildProcess& program) const {
    return {displayVariable_,
            "DESKTOP_TMP=" + folder_,
            "DESKTOP_NAME=" + options_.Name,
            "DESKTOP_SHOTS=" + options_.Screenshots,
            "DESKTOP_PID=" + std::to_string(program.Pid()),
            "DESKTOP_ERR=" + program.ErrorFile()};
}

XSession::Window XSession::WaitForWindow(const std::string& title, const ChildProcess& program,
                                         std::chrono::milliseconds timeout) const {
    std::vector<std::string> environment = LibraryEnvironment(program);
    // The library must give up before RunCommand does, or its explanation is lost. A timeout of
    // 2500 ms is passed on as "2.500", while RunCommand allows 62.5 seconds.
    environment.push_back("DESKTOP_TIMEOUT=" + Seconds(timeout));
    // Beyond the wait itself, the explanation takes a screenshot.
    const CommandResult result = RunCommand({"bash", TAMBREL_DESKTOP_LIBRARY, "wait-window", title},
                                            environment, timeout + 60s);
    Window window;
    if (result.ExitCode == 0 && !result.Output.empty())
        window.Id = result.Output.substr(0, result.Output.find('\n'));
    else
        window.Report = result.ExitCode == -1
                            ? "the desktop library did not answer in time\n" + result.Errors
                            : result.Errors;
    return window;
}

std::string XSession::Explain(const ChildProcess& program, const std::string& what) const {
    // The explanation is read from the command's standard error; its exit code is not looked at.
    const CommandResult result = RunCommand({"bash", TAMBREL_DESKTOP_LIBRARY, "explain", what},
                                            LibraryEnvironment(program), 60s);
    return result.Errors;
}
