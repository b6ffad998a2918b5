#include "XSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The environment for a child: this process's, with `added` overriding.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& added) {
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

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts `command`; the child's descriptor `childFd` (unless -1) is the write
// end of a pipe whose read end is returned in `readFd`; a child's standard
// output and error that are not piped go to /dev/null when `quiet`.
pid_t Spawn(std::vector<std::string> command, const std::vector<std::string>& environment,
            int childFd, bool quiet, int& readFd) {
    std::vector<std::string> env = MergedEnvironment(environment);
    std::vector<char*> argv = Pointers(command);
    std::vector<char*> envp = Pointers(env);
    int fds[2] = {-1, -1};
    if (childFd >= 0 && pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        dup2(devNull, 0);
        if (quiet) {
            dup2(devNull, 1);
            dup2(devNull, 2);
        }
        if (childFd >= 0)
            dup2(fds[1], childFd); // dup2 clears close-on-exec on the copy
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(devNull);
    if (childFd >= 0)
        close(fds[1]);
    if (pid < 0) {
        if (childFd >= 0)
            close(fds[0]);
        throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
    }
    readFd = fds[0];
    return pid;
}

// Ends a child: SIGTERM, then SIGKILL if it is still there after a second.
void Stop(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + 1s;
    while (Clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(5ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

const char* const OpenboxConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout></theme>
  <desktops><number>1</number></desktops>
  <keyboard>
    <keybind key="A-F10"><action name="ToggleMaximize"/></keybind>
  </keyboard>
  <mouse>
    <dragThreshold>1</dragThreshold>
    <context name="BRCorner">
      <mousebind button="Left" action="Press"><action name="Focus"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Resize"/></mousebind>
    </context>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";

} // namespace

CommandResult RunCommand(const std::vector<std::string>& command,
                         const std::vector<std::string>& environment,
                         std::chrono::milliseconds timeout) {
    int readFd = -1;
    const pid_t pid = Spawn(command, environment, 1, false, readFd);
    const auto deadline = Clock::now() + timeout;
    CommandResult result;
    bool ended = false;
    while (!ended && Clock::now() < deadline) {
        pollfd watch{readFd, POLLIN, 0};
        if (poll(&watch, 1, 20) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(readFd, buffer, sizeof buffer);
        if (n > 0)
            result.Output.append(buffer, static_cast<std::size_t>(n));
        else
            ended = true;
    }
    close(readFd);
    while (ended && Clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            return result;
        }
        std::this_thread::sleep_for(1ms);
    }
    Stop(pid);
    return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& command,
                           const std::vector<std::string>& environment, Output output, int pipeFd) {
    const int childFd = output == Output::Read ? 1 : pipeFd;
    pid_ = Spawn(command, environment, childFd, output == Output::Discard, readFd_);
}

ChildProcess::~ChildProcess() {
    Stop(pid_);
    if (readFd_ >= 0)
        close(readFd_);
}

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
    while ((end = partial_.find('\n')) != std::string::npos) {
        lines_.push_back(partial_.substr(0, end));
        partial_.erase(0, end + 1);
    }
}

bool ChildProcess::WaitForLine(const std::string& line, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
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

XSession::TempDir::TempDir() {
    char pathTemplate[] = "/tmp/tambrel-xsession-XXXXXX";
    if (mkdtemp(pathTemplate) == nullptr)
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    Path = pathTemplate;
}

XSession::TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
}

XSession::XSession(int screenWidth, int screenHeight) {
    // Xvfb picks a free display and writes its number to descriptor 3.
    // -noreset: otherwise the server resets each time its last client leaves
    // (the xdpyinfo probes below), and a client connecting during the reset,
    // such as openbox right after the probe, is refused.
    const std::string screen =
        std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24";
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten",
                                 "tcp", "-noreset"},
        std::vector<std::string>{}, ChildProcess::Output::Discard, 3);
    if (!server_->WaitForLines(1, 30s))
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    displayVariable_ = "DISPLAY=:" + server_->Lines().front();

    bool answering = false;
    for (auto deadline = Clock::now() + 30s; !answering && Clock::now() < deadline;) {
        answering = Run({"xdpyinfo"}).ExitCode == 0;
        if (!answering)
            std::this_thread::sleep_for(20ms);
    }
    if (!answering)
        throw std::runtime_error("the X server on " + displayVariable_ + " does not answer");

    const std::string config = configDir_.Path + "/rc.xml";
    std::ofstream(config) << OpenboxConfig;
    windowManager_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"openbox", "--sm-disable", "--config-file", config},
        std::vector<std::string>{displayVariable_}, ChildProcess::Output::Discard);
    // openbox announces itself before it manages windows; the work area
    // appears once it does.
    bool managing = false;
    for (auto deadline = Clock::now() + 30s; !managing && Clock::now() < deadline;) {
        managing = Run({"xprop", "-root", "_NET_WORKAREA"}).Output.find(" = ") != std::string::npos;
        if (!managing)
            std::this_thread::sleep_for(20ms);
    }
    if (!managing)
        throw std::runtime_error("openbox does not manage the display " + displayVariable_);
}

// The window manager goes first, then the server.
XSession::~XSession() {
    windowManager_.reset();
    server_.reset();
}

CommandResult XSession::Run(const std::vector<std::string>& command) const {
    return RunCommand(command, {displayVariable_});
}
