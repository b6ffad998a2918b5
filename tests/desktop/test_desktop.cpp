// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The C++ side of the private desktops: a desktop of its own for each caller,
// with the screen and the window manager asked for, gone with its owner
// however the owner ends; and waits on a program stuck before its window that
// explain themselves when they give up.
#include "XSession.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A file that cannot be opened reads as empty text, not as an error; the check of the kernel stack
// below relies on this.
std::string ReadFile(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// A final newline adds no empty line: "a\nb\n" and "a\nb" both give two lines.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Whether an X server answers on `display` (":n").
bool Answers(const std::string& display) {
    return RunCommand({"xdpyinfo", "-display", display}, {}).ExitCode == 0;
}

// Marks the server on `display` with a root window property of a text of its
// own, and tells whether the server there still has it: once a server has
// gone, a parallel test's may take its display number.
std::string Mark(const std::string& display) {
    // The process id keeps the marks of parallel test programs apart, the counter those of one
    // program. A forked child inherits the counter but has a process id of its own.
    static int marks = 0;
    const std::string text = std::to_string(getpid()) + "-" + std::to_string(++marks);
    // The outcome of xprop is ignored here, so callers confirm with Marked() that the property was
    // set before they rely on its absence later.
    RunCommand({"xprop", "-display", display, "-root", "-f", "TAMBREL_TEST_MARK", "8s", "-set",
                "TAMBREL_TEST_MARK", text},
               {});
    return text;
}
bool Marked(const std::string& display, const std::string& text) {
    // xprop prints a text property in quotes. Searching with them keeps "12-1" from matching
    // "12-10". When no server answers, the mark is not in the output and the result is false.
    return RunCommand({"xprop", "-display", display, "-root", "TAMBREL_TEST_MARK"}, {})
               .Output.find('"' + text + '"') != std::string::npos;
}

// Polls `condition` every 20 ms for up to `timeout`.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    for (const auto deadline = Clock::now() + timeout; Clock::now() < deadline;) {
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    // A last look after the deadline counts a condition that came true during the final sleep, and
    // gives even a zero timeout one check.
    return condition();
}

std::string DisplayOf(const XSession& session) {
    // Cuts "DISPLAY=:7" down to ":7", the form that the -display option takes.
    return session.DisplayVariable().substr(std::string("DISPLAY=").size());
}

TEST(Desktop, ScreenAndWindowManagerAsAskedForAndGoneAfterward) {
    struct Case {
        int Width, Height;
        bool WindowManager;
    };
    for (const Case& c : {Case{640, 480, true}, Case{800, 600, false}}) {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) +
                     (c.WindowManager ? " with a window manager" : " without one"));
        // Declared outside the inner block because they are needed after the session's destructor
        // has run.
        std::string display, folder, mark;
        {
            XSession session({.ScreenWidth = c.Width,
                              .ScreenHeight = c.Height,
                              .WindowManager = c.WindowManager,
                              .Name = "Desktop.Screen"});
            display = DisplayOf(session);
            folder = session.Folder();
            mark = Mark(display);
            ASSERT_TRUE(Marked(display, mark));
            EXPECT_NE(session.Run({"xdpyinfo"})
                          .Output.find("dimensions:    " + std::to_string(c.Width) + "x" +
                                       std::to_string(c.Height) + " pixels"),
                      std::string::npos);
            // _NET_WORKAREA is set by a window manager, not by the server. xprop prints " = "
            // before the value of a property that exists and "not found" otherwise, so the
            // separator alone tells the two cases apart.
            const std::string workArea = session.Run({"xprop", "-root", "_NET_WORKAREA"}).Output;
            EXPECT_EQ(workArea.find(" = ") != std::string::npos, c.WindowManager) << workArea;
            EXPECT_TRUE(std::filesystem::is_directory(folder));
        }
        // Checked once, without polling: the destructor must not return before the server and the
        // folder are gone.
        EXPECT_FALSE(Marked(display, mark))
            << "the server on " << display << " outlived its desktop";
        EXPECT_FALSE(std::filesystem::exists(folder));
    }
}

TEST(Desktop, EachCallerHasADisplayOfItsOwn) {
    // Both sessions stay alive to the end of the test, so neither can pass by reusing what the
    // other has given up.
    XSession first({.WindowManager = false, .Name = "Desktop.First"});
    XSession second({.WindowManager = false, .Name = "Desktop.Second"});
    EXPECT_NE(first.DisplayVariable(), second.DisplayVariable());
    EXPECT_NE(first.Folder(), second.Folder());
    EXPECT_TRUE(Answers(DisplayOf(first)));
    EXPECT_TRUE(Answers(DisplayOf(second)));
}

// A test that dies, even by SIGKILL, takes its desktop with it.
TEST(Desktop, GoesWhenItsOwnerIsKilled) {
    // The child's session is out of the parent's reach, so the pipe carries its display, folder
    // and mark across.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t owner = fork();
    if (owner == 0) {
        close(fds[0]);
        XSession session({.Name = "Desktop.Killed"});
        const std::string display = DisplayOf(session);
        const std::string mark = Mark(display);
        // _exit keeps the child from returning into the test runner and running the parent's
        // remaining tests. The parent then reads no line and fails at its check of n.
        if (!Marked(display, mark))
            _exit(1);
        const std::string line = display + " " + session.Folder() + " " + mark + "\n";
        if (write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            _exit(1);
        // SIGKILL cannot be caught, so the destructor of session does not run and the clean-up has
        // to come from elsewhere.
        raise(SIGKILL);
    }
    // While the parent held a write end of its own, read would not see the end of the pipe if the
    // child died without writing.
    close(fds[1]);
    char buffer[4096] = {};
    // The child writes its short line in one call, so one read takes it whole. The byte left over
    // keeps the buffer terminated by zero.
    const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    // Once this returns the owner is dead, so the ten seconds allowed below are spent on the
    // clean-up alone.
    waitpid(owner, nullptr, 0);
    ASSERT_GT(n, 0) << "the owner did not start its desktop";
    std::istringstream line(buffer);
    std::string display, folder, mark;
    // The fields are split at blanks, so the folder's path must contain none. The mark comes last;
    // if it was read, so were the other two.
    line >> display >> folder >> mark;
    ASSERT_FALSE(mark.empty());
    EXPECT_TRUE(Eventually([&] { return !Marked(display, mark); }, 10s))
        << "the server on " << display << " outlived its owner";
    EXPECT_TRUE(Eventually([&] { return !std::filesystem::exists(folder); }, 10s)) << folder;
}

// The program of stuck_window on a desktop of its own, shown its other window
// and stuck at the FIFO that nothing writes.
class StuckProgram : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<XSession>(XSession::Options{
            .ScreenWidth = 640,
            .ScreenHeight = 480,
            .Name = std::string("Desktop.") +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name(),
            .Screenshots = TAMBREL_TEST_OUTPUT_DIR,
        });
        // Opening a FIFO to read blocks until someone opens it to write. Keeping it in the
        // session's folder lets it go with the desktop.
        const std::string fifo = session_->Folder() + "/never-written";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        program_ = session_->Start({TAMBREL_STUCK_WINDOW, fifo}, {"QT_QPA_PLATFORM=xcb"});
        const XSession::Window other = session_->WaitForWindow("Ещё одно окно", *program_, 30s);
        ASSERT_FALSE(other.Id.empty()) << other.Report;
        other_ = other.Id;
        // The report quotes the end of the standard error, so all 50 start-up lines must be there
        // before a test begins; otherwise the lines quoted would depend on timing.
        ASSERT_TRUE(Eventually(
            [&] { return SplitLines(ReadFile(program_->ErrorFile())).size() >= 50; }, 10s));
        // Leaves the program time to get from its last line to the FIFO, where the kernel can name
        // what it waits for.
        std::this_thread::sleep_for(200ms);
    }

    // That the wait took its timeout and no more, and that the desktop
    // library's explanation of the program came through in `report`: what
    // the explanation says is tests/desktop/test_desktop.sh's to check.
    void ExpectExplained(const std::string& report, Clock::duration waited) {
        EXPECT_GE(waited, 1500ms);
        EXPECT_LT(waited, 4500ms);
        const std::string pid = std::to_string(program_->Pid());
        EXPECT_NE(report.find("desktop: program " + pid + " ("), std::string::npos);
        EXPECT_NE(report.find("  | start-up line 50\n"), std::string::npos)
            << "the program's standard error";
        // The screenshot goes where the desktop was told to put them.
        const std::string prefix = "desktop: screenshot of the whole screen: ";
        std::string shot;
        for (const std::string& line : SplitLines(report))
            if (line.rfind(prefix, 0) == 0)
                shot = line.substr(prefix.size());
        EXPECT_EQ(std::filesystem::path(shot).parent_path(),
                  std::filesystem::path(TAMBREL_TEST_OUTPUT_DIR));
    }

    // Members are destroyed in reverse order, so program_ goes before the desktop it runs on.
    std::unique_ptr<XSession> session_;
    std::unique_ptr<ChildProcess> program_;
    std::string other_;
};

TEST_F(StuckProgram, WaitForItsWindowGivesUpAndSaysWhy) {
    const auto start = Clock::now();
    const XSession::Window window =
        session_->WaitForWindow("Окно, которого нет", *program_, 1500ms);
    const auto waited = Clock::now() - start;
    EXPECT_TRUE(window.Id.empty());
    EXPECT_NE(window.Report.find("no window \"Окно, которого нет\" was mapped within 1.500 s"),
              std::string::npos);
    ExpectExplained(window.Report, waited);
    if (HasFailure())
        std::fprintf(stderr, "the report:\n%s", window.Report.c_str());
}

// The same for a wait of the test's own, here for a line of output.
TEST_F(StuckProgram, ExplainSaysWhyAWaitOfTheTestsOwnGaveUp) {
    const auto start = Clock::now();
    const bool said = program_->WaitForLine("shown", 1500ms);
    // Called before the time is taken, so that `waited` covers the report as in the test above.
    const std::string report = session_->Explain(*program_, "the program said nothing");
    const auto waited = Clock::now() - start;
    EXPECT_FALSE(said);
    EXPECT_EQ(report.rfind("desktop: the program said nothing\n", 0), 0u) << report;
    ExpectExplained(report, waited);
    if (HasFailure())
        std::fprintf(stderr, "the report:\n%s", report.c_str());
}

} // namespace
