// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The main window and its dialogs as a player's desktop shows them: each test
// starts a private X display with a window manager (XSession) and the window
// program there, and looks at what the window manager and a screenshot tell:
// the place and the pixels, the keys, the size that comes back, small scaled
// screens, a dark desktop theme and the dialogs' title bars. Built twice: at
// the scale factor 1 and at 2 (TAMBREL_TEST_SCALE).
#include "LayoutTestSupport.h"
#include "QtTestSupport.h"
#include "Titles.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace layouttest;

// The offscreen platform's screen as large as the real tests' desktops, so
// that the window stands at its place there too.
[[maybe_unused]] const bool offscreenScreen = [] {
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TAMBREL_OFFSCREEN_SCREEN);
    return true;
}();

// One QApplication for the whole run, on the offscreen platform (set by the
// test registration), with the program's look and font substitutes.
[[maybe_unused]] ::testing::Environment* const application =
    qttest::UseApplication({.name = "test_layout", .scale = Scale});

// ---- The real window, on a private X display with a window manager ----

struct Geometry {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// A dark desktop theme: GTK's own platform theme for Qt, as GNOME, Xfce and
// Cinnamon load it, with GTK's dark Adwaita.
// GTK sets the program's locale from the environment when the theme loads,
// so the environment has a UTF-8 locale, as a desktop session's has: in the
// C locale Qt 6.8 then writes a Cyrillic title's WM_NAME as Latin-1 bytes.
const std::vector<std::string> DarkTheme = {"QT_QPA_PLATFORMTHEME=gtk3", "GTK_THEME=Adwaita:dark",
                                            "LC_ALL=C.UTF-8"};

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartDesktop(1600, 1400));
        ASSERT_NO_FATAL_FAILURE(StartWindow({}, {}, WindowTitle));
    }

    void StartDesktop(int width, int height, const std::string& suffix = "") {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        try {
            session_ = std::make_unique<XSession>(XSession::Options{
                .ScreenWidth = width,
                .ScreenHeight = height,
                .WindowManagerConfig = TAMBREL_LAYOUT_OPENBOX_CONFIG,
                .Name = std::string(test->test_suite_name()) + "." + test->name() + ScaleSuffix +
                        suffix,
                .Screenshots = TAMBREL_TEST_OUTPUT_DIR,
            });
        } catch (const std::exception& failure) {
            FAIL() << failure.what();
        }
    }

    // Starts layout_window with `arguments` (none: the main window) and
    // `environment`, at this build's scale factor unless `environment` sets
    // one, and waits for its window titled `title`.
    void StartWindow(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment, const std::string& title) {
        std::vector<std::string> added = {"QT_QPA_PLATFORM=xcb"};
        if (Scale != 1)
            added.push_back("QT_SCALE_FACTOR=" + std::to_string(Scale));
        added.insert(added.end(), environment.begin(), environment.end());
        std::vector<std::string> command = {TAMBREL_LAYOUT_WINDOW};
        command.insert(command.end(), arguments.begin(), arguments.end());
        id_.clear();
        reported_ = 0;
        window_ = session_->Start(command, added);
        if (arguments.empty()) {
            ASSERT_TRUE(window_->WaitForLine("shown", 20s))
                << Explain("the window program did not report its window shown within 20 s");
        }
        const XSession::Window found = session_->WaitForWindow(title, *window_, 20s);
        ASSERT_FALSE(found.Id.empty()) << found.Report;
        id_ = found.Id;
    }

    // Ends the window program and waits until its window is gone.
    void StopWindow() {
        const std::string id = id_;
        window_.reset();
        for (auto deadline = std::chrono::steady_clock::now() + 5s;
             std::chrono::steady_clock::now() < deadline;) {
            if (session_->Run({"xwininfo", "-id", id}).ExitCode != 0)
                break;
            std::this_thread::sleep_for(20ms);
        }
    }

    // The window program's complaints, when a test failed without a wait
    // that explained itself.
    void TearDown() override {
        if (HasFailure() && window_ != nullptr) {
            std::ostringstream errors;
            errors << std::ifstream(window_->ErrorFile()).rdbuf();
            if (!errors.str().empty())
                std::cerr << "the window program's standard error:\n" << errors.str();
            std::cerr << "the window program's reports:";
            for (const std::string& line : window_->Lines())
                std::cerr << ' ' << line << ';';
            std::cerr << '\n';
        }
    }

    // What a wait for the window or its controls says when it gives up.
    std::string Explain(const std::string& what) const { return session_->Explain(*window_, what); }

    std::string Info(const std::string& id) {
        return session_->Run({"xwininfo", "-id", id}).Output;
    }

    static int Field(const std::string& info, const std::string& name) {
        const std::size_t at = info.find(name + ":");
        return at == std::string::npos ? -1 : std::stoi(info.substr(at + name.size() + 1));
    }

    // The client area on the screen, and the outer top-left corner of the
    // frame around it.
    Geometry Client() {
        const std::string info = Info(id_);
        return {Field(info, "Absolute upper-left X"), Field(info, "Absolute upper-left Y"),
                Field(info, "Width"), Field(info, "Height")};
    }
    QPoint FrameCorner() {
        const std::string info = Info(id_);
        return {Field(info, "Absolute upper-left X") - Field(info, "Relative upper-left X"),
                Field(info, "Absolute upper-left Y") - Field(info, "Relative upper-left Y")};
    }

    bool SizeBecomes(int width, int height, std::chrono::milliseconds timeout = 5s) {
        for (auto deadline = std::chrono::steady_clock::now() + timeout;
             std::chrono::steady_clock::now() < deadline;) {
            const Geometry now = Client();
            if (now.Width == width && now.Height == height)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // Waits until the window has taken a size other than its own, and then
    // its own size again.
    void ExpectSizeComesBack(const char* what) {
        SCOPED_TRACE(what);
        bool changed = false;
        for (auto deadline = std::chrono::steady_clock::now() + 5s;
             !changed && std::chrono::steady_clock::now() < deadline;) {
            const auto lines = window_->Lines();
            for (std::size_t i = reported_; i < lines.size(); ++i)
                changed = changed ||
                          (lines[i].rfind("size ", 0) == 0 && lines[i] != "size 305x345") ||
                          lines[i] == "maximized";
            if (!changed)
                std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(changed) << Explain("the window never took another size");
        EXPECT_TRUE(SizeBecomes(305 * Scale, 345 * Scale))
            << Explain("the window's client area did not come back to its own size");
        EXPECT_TRUE(window_->WaitForLine("size 305x345", 2s))
            << Explain("the window program did not report its own size again");
        reported_ = window_->Lines().size();
        EXPECT_EQ(session_->Run({"xprop", "-id", id_, "_NET_WM_STATE"}).Output.find("MAXIMIZED"),
                  std::string::npos);
    }

    // The window's frame on the screen, from the window manager's frame
    // extents: left, right, top, bottom.
    QRect Frame() {
        const Geometry client = Client();
        const std::string extents =
            session_->Run({"xprop", "-id", id_, "_NET_FRAME_EXTENTS"}).Output;
        int left = 0, right = 0, top = 0, bottom = 0;
        const std::size_t at = extents.find('=');
        if (at != std::string::npos)
            std::sscanf(extents.c_str() + at + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom);
        return {client.X - left, client.Y - top, client.Width + left + right,
                client.Height + top + bottom};
    }

    // A screenshot of the client area once it has painted itself; for a
    // window other than the main one, once it is there at all.
    QImage Screenshot(const std::string& path, bool mainWindow = true) {
        for (auto deadline = std::chrono::steady_clock::now() + 5s;
             std::chrono::steady_clock::now() < deadline;) {
            session_->Run({"import", "-window", id_, path});
            QImage image(QString::fromStdString(path));
            // Painted once the controls show: the reel's red figures.
            if (!image.isNull() && image.pixelColor(0, 0) == Teal &&
                CountIn(image, {78, 24, 54, 52}, [](QColor c) { return c == Red; }) > 0)
                return image;
            if (!image.isNull() && !mainWindow)
                return image;
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }

    std::unique_ptr<XSession> session_;
    std::unique_ptr<ChildProcess> window_;
    std::string id_;
    std::size_t reported_ = 0;
};

TEST_F(RealWindow, ScreenshotAndPlace) {
    EXPECT_EQ(FrameCorner(), QPoint(369, 286) * Scale);
    const Geometry client = Client();
    EXPECT_EQ(client.Width, 305 * Scale);
    EXPECT_EQ(client.Height, 345 * Scale);
    const std::string path = OutputPath("layout_window");
    const QImage image = Screenshot(path);
    ASSERT_FALSE(image.isNull()) << Explain("no screenshot of the painted window in " + path);
    ExpectLayoutPixels(image);
}

TEST_F(RealWindow, Button1HasTheFocusAndEnterAndSpaceClickIt) {
    for (const char* key : {"space", "Return", "KP_Enter"}) {
        SCOPED_TRACE(key);
        session_->Run({"xdotool", "key", key});
        EXPECT_TRUE(window_->WaitForLine("Button1 clicked", 5s))
            << Explain(std::string("Button1 did not report a click on ") + key);
    }
    std::this_thread::sleep_for(200ms);
    const auto lines = window_->Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Button1 clicked"), 3);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Button2 clicked"), 0);
}

TEST_F(RealWindow, SizeComesBackAfterResizeMaximiseAndDrag) {
    reported_ = window_->Lines().size();
    session_->Run(
        {"xdotool", "windowsize", id_, std::to_string(420 * Scale), std::to_string(400 * Scale)});
    ExpectSizeComesBack("resize request");

    session_->Run({"xdotool", "windowactivate", "--sync", id_});
    session_->Run({"xdotool", "key", "alt+F10"});
    ExpectSizeComesBack("maximise");
    // Back at its place; at the scale factor 2 the client area's place may be
    // rounded by one screen pixel, since the frame's one-pixel border is not
    // scaled.
    EXPECT_LE((FrameCorner() - QPoint(369, 286) * Scale).manhattanLength(), Scale - 1)
        << "the window went back to its place";

    // Drag the grip at the right end of the frame's bottom edge outwards.
    const Geometry client = Client();
    const int x = client.X + client.Width - 10;
    const int y = client.Y + client.Height + 2;
    session_->Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"});
    for (int step = 1; step <= 4; ++step) {
        session_->Run(
            {"xdotool", "mousemove", std::to_string(x + 15 * step), std::to_string(y + 15 * step)});
        std::this_thread::sleep_for(20ms);
    }
    session_->Run({"xdotool", "mouseup", "1"});
    ExpectSizeComesBack("border drag");
}

// ---- Desktops other than the one the window is drawn on ----

// On a screen too small for the window at its place, scaled as a player's
// small screen is, the window moves up and left just enough to lie wholly on
// the screen, and the dialogs stand centred on it.
TEST_F(RealWindow, SmallScaledScreensKeepTheWindowsOnTheScreen) {
    if (Scale != 1)
        GTEST_SKIP() << "each case sets its own scale factor";
    StopWindow();
    struct Screen {
        int width, height;
        const char* scale;
        double factor;
    };
    const std::vector<Screen> screens = {{1366, 768, "1.25", 1.25}, {1280, 1024, "2", 2}};
    for (const Screen& screen : screens) {
        const std::string name =
            std::to_string(screen.width) + "x" + std::to_string(screen.height) + "_" + screen.scale;
        SCOPED_TRACE(name);
        window_.reset();
        ASSERT_NO_FATAL_FAILURE(StartDesktop(screen.width, screen.height, "_" + name));
        const std::vector<std::string> scaled = {std::string("QT_SCALE_FACTOR=") + screen.scale};
        ASSERT_NO_FATAL_FAILURE(StartWindow({}, scaled, WindowTitle));
        // Placed again once framed: wait until the frame stands still.
        QRect frame, before;
        for (auto deadline = std::chrono::steady_clock::now() + 5s;
             std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(300ms);
            frame = Frame();
            if (frame == before)
                break;
            before = frame;
        }
        session_->Run({"import", "-window", "root", OutputPath("small_screen_" + name)});
        const QRect area(0, 0, screen.width, screen.height);
        EXPECT_TRUE(area.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        // Moved no further than it must: the design's left edge where the
        // window fits across, an edge of the screen where it does not.
        const int designX = static_cast<int>(369 * screen.factor);
        const int designY = static_cast<int>(286 * screen.factor);
        if (designX + frame.width() <= screen.width) {
            EXPECT_LE(std::abs(frame.x() - designX), 2);
        } else {
            EXPECT_LE(screen.width - (frame.x() + frame.width()), 3);
        }
        EXPECT_LT(frame.y(), designY);
        EXPECT_LE(screen.height - (frame.y() + frame.height()), 3);

        // Both buttons can be reached: «Выход» lies on the screen.
        const Geometry client = Client();
        EXPECT_LE(client.Y + static_cast<int>(337 * screen.factor), screen.height);
        StopWindow();

        const std::vector<std::pair<std::string, std::string>> dialogs = {{"inputbox", StakeTitle},
                                                                          {"errorbox", "Tambrel"}};
        for (const auto& [mode, title] : dialogs) {
            SCOPED_TRACE(mode);
            ASSERT_NO_FATAL_FAILURE(StartWindow({mode}, scaled, title));
            std::this_thread::sleep_for(300ms);
            const QRect box = Frame();
            session_->Run(
                {"import", "-window", "root", OutputPath("small_screen_" + name + "_" + mode)});
            EXPECT_TRUE(area.contains(box))
                << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
            EXPECT_LE(std::abs(box.center().x() - area.center().x()), 12 * screen.factor);
            EXPECT_LE(std::abs(box.center().y() - area.center().y()), 30 * screen.factor);
            StopWindow();
        }
    }
}

// The contrast ratio of two colours, as the web's accessibility guidelines
// define it: from 1 (the same) to 21 (black on white).
double Contrast(QColor a, QColor b) {
    const auto luminance = [](QColor c) {
        const auto channel = [](int value) {
            const double v = value / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The highest contrast between `ground` and any pixel in `box`: that of the
// text drawn on it.
double TextContrast(const QImage& image, QRect box, QColor ground) {
    double best = 1;
    const QRect device(box.topLeft() * Scale, box.size() * Scale);
    for (int y = device.top(); y <= device.bottom(); ++y)
        for (int x = device.left(); x <= device.right(); ++x)
            best = std::max(best, Contrast(image.pixelColor(x, y), ground));
    return best;
}

int DifferentPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

// Under a dark desktop theme the window keeps the light faces it is drawn
// for: pixel for pixel the window without a theme, its captions and the
// reel's figures as readable as there.
TEST_F(RealWindow, ADarkDesktopThemeLeavesTheWindowAsItIs) {
    const QImage plain = Screenshot(OutputPath("layout_window_plain"));
    ASSERT_FALSE(plain.isNull()) << Explain("no screenshot of the window without a theme");
    StopWindow();
    ASSERT_NO_FATAL_FAILURE(StartWindow({}, DarkTheme, WindowTitle));
    const std::string path = OutputPath("layout_window_dark_theme");
    const QImage dark = Screenshot(path);
    ASSERT_FALSE(dark.isNull()) << Explain("no screenshot of the window under the dark theme");
    ExpectLayoutPixels(dark);
    EXPECT_EQ(DifferentPixels(plain, dark), 0) << "see " << path;

    struct Text {
        const char* name;
        QRect box;      // where the text is drawn, in window pixels
        QPoint ground;  // a pixel of the face it is drawn on
        double atLeast; // the contrast it must reach
    };
    const std::vector<Text> texts = {
        {"Button1", {68, 108, 73, 17}, {66, 106}, 4.5},
        {"Button2", {220, 316, 67, 17}, {218, 314}, 4.5},
        {"Edit1", {80, 26, 50, 48}, {80, 26}, 3.99}, // red on white: 4.0
    };
    for (const Text& text : texts) {
        const QColor ground = At(dark, text.ground.x(), text.ground.y());
        EXPECT_GE(TextContrast(dark, text.box, ground), text.atLeast)
            << text.name << " on " << ground.name().toStdString();
    }
}

// The stake dialog and the error box keep the light palette too.
TEST_F(RealWindow, ADarkDesktopThemeLeavesTheDialogsLight) {
    StopWindow();
    const std::vector<std::pair<std::string, std::string>> dialogs = {{"inputbox", StakeTitle},
                                                                      {"errorbox", "Tambrel"}};
    for (const auto& [mode, title] : dialogs) {
        SCOPED_TRACE(mode);
        ASSERT_NO_FATAL_FAILURE(StartWindow({mode}, DarkTheme, title));
        std::this_thread::sleep_for(300ms); // painted
        const std::string path = OutputPath("dialog_" + mode + "_dark_theme");
        const QImage image = Screenshot(path, false);
        ASSERT_FALSE(image.isNull()) << Explain("no screenshot of the dialog");
        EXPECT_EQ(image.pixelColor(2, 2), QColor(0xef, 0xef, 0xef)) << "see " << path;
        StopWindow();
    }
}

// The dialogs' title bars: neither minimise nor maximise, as the window
// tells the window manager (the Motif hints, which openbox takes for
// everything but minimising and its buttons) and as the window manager then
// allows, and room for the whole title in the title font of the window
// manager's settings.
TEST_F(RealWindow, DialogsHaveNoMinimiseOrMaximiseAndFitTheirTitle) {
    StopWindow();
    QFont titleFont(QStringLiteral("DejaVu Sans")); // as layout_openbox.xml sets it
    titleFont.setPointSize(10);
    titleFont.setBold(true);
    const std::vector<std::pair<std::string, std::string>> dialogs = {{"inputbox", StakeTitle},
                                                                      {"errorbox", "Tambrel"}};
    for (const auto& [mode, title] : dialogs) {
        SCOPED_TRACE(mode);
        ASSERT_NO_FATAL_FAILURE(StartWindow({mode}, {}, title));
        const std::string hints = session_->Run({"xprop", "-id", id_, "_MOTIF_WM_HINTS"}).Output;
        unsigned flags = 0, functions = 0, decorations = 0;
        const std::size_t at = hints.find('=');
        ASSERT_NE(at, std::string::npos) << hints;
        std::sscanf(hints.c_str() + at + 1, " %x, %x, %x", &flags, &functions, &decorations);
        constexpr unsigned All = 1, Minimize = 8, Maximize = 16;
        EXPECT_TRUE(flags & 1) << "the window names its functions: " << hints;
        EXPECT_EQ(functions & (All | Minimize | Maximize), 0u) << hints;
        EXPECT_EQ(decorations & (All | 32 | 64), 0u) << hints;
        const std::string actions =
            session_->Run({"xprop", "-id", id_, "_NET_WM_ALLOWED_ACTIONS"}).Output;
        EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;

        // The title, and beside it the window's icon and the three buttons
        // openbox draws all the same (layout_openbox.xml: NLIMC), each about
        // as wide as the title bar is high, and their margins.
        const QRect frame = Frame();
        const int bar = Client().Y - frame.top();
        const int needed =
            QFontMetrics(titleFont).horizontalAdvance(QString::fromStdString(title)) + 5 * bar;
        EXPECT_GE(frame.width(), needed) << "title bar " << bar << " high";
        session_->Run({"import", "-window", "root", OutputPath("dialog_" + mode + "_title")});
        StopWindow();
    }
}

} // namespace
