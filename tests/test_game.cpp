// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The game as the window plays it: start-up, throws and exit through the
// handlers of the main window, with real state files in a fresh folder, the
// generator at known states, the stake dialog answered as a player would and
// the error boxes collected.
#include "ErrorBoxHook.h"
#include "FileTestSupport.h"
#include "Forms.h"
#include "GameTestSupport.h"
#include "InputBox.h"
#include "IntText.h"
#include "QtTestSupport.h"
#include "Random.h"
#include "Rules.h"
#include "TextConversion.h"
#include "TextFile.h"
#include "Unit1.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::string_literals;
using filetest::Contents;
using filetest::Put;

#if defined(__SANITIZE_ADDRESS__)
#define TAMBREL_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMBREL_SANITIZED_ALLOCATOR 1
#endif
#endif

#ifndef TAMBREL_SANITIZED_ALLOCATOR
namespace {
// While not 0, every allocation of at least this many bytes fails, as under a
// memory limit: the allocator of this program, and of the libraries it uses,
// is the one below.
std::atomic<std::size_t> failAllocationsFrom{0};
} // namespace

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* malloc(std::size_t size) noexcept {
    const std::size_t limit = failAllocationsFrom.load(std::memory_order_relaxed);
    if (limit != 0 && size >= limit) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}
#endif

namespace {

[[maybe_unused]] testing::Environment* const application =
    qttest::UseApplication({.name = "Tambrel"});

using gametest::Answer;
using gametest::GameTest;
using gametest::LosingSeed;

TEST_F(GameTest, FirstRunWithoutFilesStartsFromTheDesignTexts) {
    Tchis& w = Start();
    ASSERT_EQ(boxes_, std::vector<QString>{"File not found."});
    EXPECT_EQ(titles_[0], QCoreApplication::applicationName());
    EXPECT_EQ(stakeAsked_, 0);
    EXPECT_EQ(Fields(), (std::vector<std::string>{"777", "0", "20", "0"}));
    EXPECT_EQ(Spread, 0);
    EXPECT_TRUE(w.isVisible());

    w.Button1->click();
    EXPECT_EQ(Fields()[1], "1");
    EXPECT_EQ(Fields()[2], "19");
    EXPECT_EQ(Fields()[3], "0"); // the spread before the throw
    EXPECT_EQ(Spread, -1);
    EXPECT_FALSE(Exists("data.dm")); // nothing is written during play

    w.Button2->click();
    EXPECT_EQ(Contents("data.dm"), "1");
    EXPECT_EQ(Contents("via.pb"), "0");
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(GameTest, OneLosingThrowFromTheStartingFiles) {
    PutStartingFiles();
    Tchis& w = Start({QStringLiteral("100")});
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(stakeAsked_, 1);
    EXPECT_EQ(Fields(), (std::vector<std::string>{"777", "0", "20", "20"}));
    EXPECT_EQ(w.Label1->text(), QStringLiteral("Кидайте монету"));

    LosingThrow(w);
    EXPECT_EQ(Fields(), (std::vector<std::string>{"560", "1", "19", "20"}));
    EXPECT_EQ(Spread, 19);
    EXPECT_EQ(w.Label1->text(), QStringLiteral("Ты ничего не выйграл!"));
    EXPECT_TRUE(w.Button1->isEnabled());
    EXPECT_EQ(Contents("data.dm"), "0");

    w.Button2->click();
    EXPECT_EQ(Contents("data.dm"), "1");
    EXPECT_EQ(Contents("via.pb"), "20"); // the spread lags one throw behind
}

struct StakeCase {
    const char* name;
    Answer answer;
    std::int32_t coins;         // Coins after start-up
    const char* coinField;      // Edit3 after start-up
    std::vector<QString> boxes; // the error boxes' texts
};

void PrintTo(const StakeCase& c, std::ostream* os) {
    *os << c.name;
}

class StakeDialog : public GameTest, public testing::WithParamInterface<StakeCase> {};

TEST_P(StakeDialog, AnswerBecomesCoins) {
    PutStartingFiles();
    Coins = 0;
    Start(GetParam().answer);
    EXPECT_EQ(stakeAsked_, 1);
    EXPECT_EQ(Coins, GetParam().coins);
    EXPECT_EQ(Fields()[2], GetParam().coinField);
    EXPECT_EQ(boxes_, GetParam().boxes);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StakeDialog,
    testing::Values(StakeCase{"Cancel", {std::nullopt}, 20, "20", {}},
                    StakeCase{"Fifty", {QStringLiteral("50")}, 10, "10", {}},
                    StakeCase{"Capped", {QStringLiteral("1000")}, 50, "50", {}},
                    StakeCase{"Nothing", {QStringLiteral("2")}, 0, "0", {}},
                    // Not an integer: Coins stays 0, the field keeps its design text,
                    // and the box quotes the answer as it was typed.
                    StakeCase{"Empty", {QString()}, 0, "20", {"'' is not a valid integer value."}},
                    StakeCase{"Words",
                              {QStringLiteral("сто")},
                              0,
                              "20",
                              {QStringLiteral("'сто' is not a valid integer value.")}}),
    [](const testing::TestParamInfo<StakeCase>& info) { return std::string(info.param.name); });

TEST_F(GameTest, LastCoinDisablesTheThrowAndExitStillSaves) {
    PutStartingFiles();
    Tchis& w = Start({QStringLiteral("5")}); // one coin
    LosingThrow(w);
    EXPECT_EQ(w.Label1->text(), QStringLiteral("У вас нет монет!"));
    EXPECT_FALSE(w.Button1->isEnabled());
    // Greyed out: the caption is no longer drawn in black.
    EXPECT_NE(w.Button1->palette().color(QPalette::Disabled, QPalette::ButtonText),
              QColor(Qt::black));
    EXPECT_EQ(Fields()[2], "0");

    const std::uint32_t seed = RandSeed;
    w.Button1->click(); // a disabled button does not throw
    EXPECT_EQ(RandSeed, seed);

    w.Button2->click();
    EXPECT_EQ(Contents("data.dm"), "1");
    EXPECT_EQ(Contents("via.pb"), "20");
    EXPECT_FALSE(w.isVisible());
}

// The reel as it stands, inside its two-pixel sunken border.
QImage ReelInside(Tchis& w) {
    const QImage reel = w.Edit1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return reel.copy(reel.rect().adjusted(2, 2, -2, -2));
}

// Red text on white: white, red and the blends of the two (antialiased
// edges), which keep green and blue equal. A selection paints its own colours.
bool IsRedOnWhite(const QImage& image, int* redPixels) {
    *redPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) < 250 || std::abs(qGreen(pixel) - qBlue(pixel)) > 8)
                return false;
            if (qGreen(pixel) < 64)
                ++*redPixels;
        }
    return true;
}

// The last throw hands the focus on to «Выход», the one thing left to do; the
// reel stays as it was, not selected. A fresh Return there saves and ends.
TEST_F(GameTest, LastCoinMovesTheFocusToTheExitAndTheReelStaysAsItWas) {
    PutStartingFiles();
    Tchis& w = Start({QStringLiteral("5")}); // one coin
    Activate(w);
    ASSERT_EQ(Focused(), "Button1");
    RandSeed = LosingSeed;
    QTest::keyClick(w.Button1, Qt::Key_Space); // 560: lost, no coins left
    ASSERT_FALSE(w.Button1->isEnabled());

    EXPECT_EQ(Focused(), "Button2");
    EXPECT_FALSE(w.Edit1->hasSelectedText());
    int red = 0;
    EXPECT_TRUE(IsRedOnWhite(ReelInside(w), &red)) << "the reel is painted as a selection";
    EXPECT_GT(red, 50) << "the reel shows no red figures";
    EXPECT_EQ(Contents("data.dm"), "0");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(Contents("data.dm"), "1");
    EXPECT_EQ(Contents("via.pb"), "20");
    EXPECT_FALSE(w.isVisible());
}

// A key held through the last throw, its automatic repeats included, does
// not press «Выход», which got the focus while the key was down; a key
// pressed there afterwards does. The keys come as X sends them: a repeat is
// a release and a press at the same moment, which Qt marks as repeats, or,
// when it reads the release before the press, as a release and a press.
TEST_F(GameTest, AKeyHeldThroughTheLastThrowLeavesTheWindowOpen) {
    struct Held {
        const char* name;
        Qt::Key key;
        QString text;
        bool marked; // the repeats marked as such
    };
    const std::vector<Held> keys = {
        {"Return", Qt::Key_Return, "\r", true}, {"Return unmarked", Qt::Key_Return, "\r", false},
        {"Enter", Qt::Key_Enter, "\r", true},   {"Enter unmarked", Qt::Key_Enter, "\r", false},
        {"Space", Qt::Key_Space, " ", true},    {"Space unmarked", Qt::Key_Space, " ", false},
    };
    for (const Held& held : keys) {
        SCOPED_TRACE(held.name);
        PutStartingFiles();
        Tchis& w = Start({QStringLiteral("5")}); // one coin
        ASSERT_NO_FATAL_FAILURE(Activate(w));
        ASSERT_EQ(Focused(), "Button1");
        RandSeed = LosingSeed;
        // Milliseconds of the window system's clock.
        const auto send = [&](QEvent::Type type, bool repeat, unsigned long at) {
            QKeyEvent event(type, held.key, Qt::NoModifier, held.text, repeat);
            event.setTimestamp(at);
            if (QWidget* focus = QApplication::focusWidget()) // none once the window closed
                QApplication::sendEvent(focus, &event);
            QCoreApplication::processEvents();
        };
        send(QEvent::KeyPress, false, 1000);
        for (unsigned long at = 1660; at < 2000; at += 40) {
            send(QEvent::KeyRelease, held.marked, at);
            send(QEvent::KeyPress, held.marked, at);
        }
        send(QEvent::KeyRelease, false, 2010);
        EXPECT_EQ(Fields()[2], "0") << "the last coin was not thrown";
        EXPECT_EQ(Focused(), "Button2");
        EXPECT_TRUE(w.isVisible()) << "the held key pressed «Выход»";
        EXPECT_EQ(Contents("data.dm"), "0");

        send(QEvent::KeyPress, false, 2500);
        send(QEvent::KeyRelease, false, 2600);
        EXPECT_FALSE(w.isVisible()) << "a fresh key did not press «Выход»";
        EXPECT_EQ(Contents("data.dm"), "1");
    }
}

// Texts longer than their boxes, each set by a handler: every field then has
// its cursor at the start, so the box shows the text's first characters.
struct LongText {
    const char* name;
    std::string dataFile, spreadFile;
    Answer answer;
    int throws;
    int field;           // 0 to 3: Edit1 to Edit4
    std::size_t atLeast; // characters in that field afterwards
};

void PrintTo(const LongText& c, std::ostream* os) {
    *os << c.name;
}

class LongTexts : public GameTest, public testing::WithParamInterface<LongText> {};

TEST_P(LongTexts, ShowFromTheirStart) {
    const LongText& c = GetParam();
    Put("data.dm", c.dataFile);
    Put("via.pb", c.spreadFile);
    Tchis& w = Start(c.answer);
    RandSeed = LosingSeed;
    for (int i = 0; i < c.throws; ++i)
        w.Button1->click();
    EXPECT_GE(Fields()[static_cast<std::size_t>(c.field)].size(), c.atLeast);
    const QLineEdit* edits[] = {w.Edit1, w.Edit2, w.Edit3, w.Edit4};
    for (const QLineEdit* edit : edits)
        EXPECT_EQ(edit->cursorPosition(), 0)
            << edit->objectName().toStdString() << " holds \"" << FieldToBytes(edit->text()) << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Fields, LongTexts,
    testing::Values(
        // Spread 0: the offset comes from the whole 32-bit range.
        LongText{"ReelAfterAThrowFromSpreadZero", "0", "0", {std::nullopt}, 1, 0, 9},
        LongText{"CoinsOfTheLowestStake", "0", "20", {QStringLiteral("-2147483648")}, 0, 2, 10},
        LongText{"TakingsAsRead", "12345678901234567890", "20", {}, 0, 1, 20},
        LongText{"SpreadAsWritten", "0", "-2147483648", {}, 0, 3, 11},
        LongText{"TakingsAfterThrows", "2147483000", "20", {std::nullopt}, 2, 1, 10}),
    [](const testing::TestParamInfo<LongText>& info) { return std::string(info.param.name); });

// The reel after a throw from spread 0 looks, at its left, as it would with
// only the number's first two characters: the start shows, not the end.
TEST_F(GameTest, ReelShowsTheStartOfALongNumber) {
    Put("data.dm", "0");
    Put("via.pb", "0");
    Tchis& w = Start({std::nullopt});
    RandSeed = LosingSeed;
    w.Button1->click();
    const QString shown = w.Edit1->text();
    ASSERT_GE(shown.size(), 9) << shown.toStdString();
    const QImage whole = ReelInside(w);
    w.Edit1->QLineEdit::setText(shown.left(2));
    const QImage start = ReelInside(w);
    const int width = QFontMetrics(w.Edit1->font()).horizontalAdvance(shown.left(2));
    ASSERT_LT(width, whole.width());
    EXPECT_TRUE(whole.copy(0, 0, width, whole.height()) == start.copy(0, 0, width, start.height()))
        << "the reel does not show " << shown.left(2).toStdString() << " at its left";
}

// Takings that are no integer text, as the box shows them: bytes that are not
// UTF-8 as Windows-1251, the longest line by the two ends of its one word.
// The field and the file keep every byte.
struct NotANumber {
    const char* name;
    std::string file;
    QString box;
};

void PrintTo(const NotANumber& c, std::ostream* os) {
    *os << c.name;
}

class TakingsNotANumber : public GameTest, public testing::WithParamInterface<NotANumber> {};

// Every throw then fails with the same box and changes nothing but the
// spread field, which shows the spread in force; exit writes the takings back
// as they were read and leaves the spread file, which start-up never read.
TEST_P(TakingsNotANumber, ShowInTheBoxAndKeepEveryByte) {
    const NotANumber& c = GetParam();
    Put("data.dm", c.file);
    Put("via.pb", "20");
    Tchis& w = Start();
    ASSERT_EQ(boxes_, std::vector<QString>{c.box});
    EXPECT_EQ(stakeAsked_, 0);
    const auto expectFields = [this, &c](const char* spread) {
        const std::vector<std::string> fields = Fields();
        EXPECT_EQ(fields[0], "777");
        EXPECT_TRUE(fields[1] == c.file) << "the takings field lost bytes";
        EXPECT_EQ(fields[2], "20");
        EXPECT_EQ(fields[3], spread);
    };
    expectFields("0");

    Spread = 7; // so that the one field a failing throw changes shows it
    RandSeed = 1234;
    for (int press = 1; press <= 2; ++press) {
        w.Button1->click();
        ASSERT_EQ(boxes_.size(), static_cast<std::size_t>(1 + press));
        EXPECT_EQ(boxes_.back(), c.box);
        expectFields("7");
        EXPECT_EQ(w.Label1->text(), QStringLiteral("Кидайте монету"));
        EXPECT_EQ(RandSeed, 1234u); // no draws
        EXPECT_EQ(Spread, 7);
        EXPECT_TRUE(w.Button1->isEnabled());
    }

    w.Button2->click();
    EXPECT_EQ(boxes_.size(), 3u);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(Contents("data.dm") == c.file) << "the takings file lost bytes";
    EXPECT_EQ(Contents("via.pb"), "20");
}

INSTANTIATE_TEST_SUITE_P(
    Files, TakingsNotANumber,
    testing::Values(
        NotANumber{"Letters", "abc", QStringLiteral("'abc' is not a valid integer value.")},
        NotANumber{"Windows1251", "\xF1\xF2\xEE",
                   QStringLiteral("'сто' is not a valid integer value.")},
        NotANumber{"NotLatin1", "caf\xE9", QStringLiteral("'cafй' is not a valid integer value.")},
        NotANumber{"LongestLine", std::string(FirstLineLimit, '7'),
                   "'" + QString(29, u'7') + QChar(0x2026) + QString(29, u'7') +
                       "' is not a valid integer value."},
        NotANumber{"LongestLineInWindows1251", std::string(FirstLineLimit, '\xE0'),
                   "'" + QString(29, QChar(0x0430)) + QChar(0x2026) + QString(29, QChar(0x0430)) +
                       "' is not a valid integer value."}),
    [](const testing::TestParamInfo<NotANumber>& info) { return std::string(info.param.name); });

struct RoundTrip {
    const char* name;
    std::string dataFile, spreadFile;
    std::string dataSaved, spreadSaved;
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.name;
}

class ExitRightAfterStartUp : public GameTest, public testing::WithParamInterface<RoundTrip> {};

TEST_P(ExitRightAfterStartUp, WritesBackWhatWasRead) {
    const RoundTrip& c = GetParam();
    Put("data.dm", c.dataFile);
    Put("via.pb", c.spreadFile);
    Tchis& w = Start();
    w.Button2->click();
    EXPECT_EQ(Contents("data.dm"), c.dataSaved);
    EXPECT_EQ(Contents("via.pb"), c.spreadSaved);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ExitRightAfterStartUp,
    testing::Values(
        RoundTrip{"BlankBeforeTheDigits", " 7", "$14", " 7", "20"},
        RoundTrip{"OnlyTheFirstLine", "15\r\n99\n", "20\n", "15", "20"},
        RoundTrip{"HexadecimalTakings", "$FF", "0020", "$FF", "20"},
        RoundTrip{"NegativeSpread", "-3", "-0", "-3", "0"},
        // Bytes that are no text of any kind still go back byte for byte.
        RoundTrip{"RawBytes", "\xff\xfe\x80 \x01\0x"s, "20", "\xff\xfe\x80 \x01\0x"s, "20"},
        RoundTrip{"LongLine", std::string(100000, '7'), "20", std::string(100000, '7'), "20"}),
    [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// A failed exit keeps the window open, with the takings already saved; the
// next press succeeds and does not add them again, whatever another game
// saved in between.
struct SecondPress {
    const char* name;
    std::optional<std::string> savedBetween; // what another game saved; nullopt: nothing
    std::string takings;                     // the takings file at the end
};

void PrintTo(const SecondPress& c, std::ostream* os) {
    *os << c.name;
}

class FailedExit : public GameTest, public testing::WithParamInterface<SecondPress> {};

TEST_P(FailedExit, KeepsTheWindowOpenAndTheNextPressAddsTheTakingsOnce) {
    const SecondPress& c = GetParam();
    PutStartingFiles();
    Tchis& w = Start();
    LosingThrow(w);

    // Something now stands in the way of the spread file.
    std::filesystem::remove("via.pb");
    std::filesystem::create_directory("via.pb");
    w.Button2->click();
    ASSERT_EQ(boxes_, std::vector<QString>{"File access denied."});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Contents("data.dm"), "1"); // written before the failing step

    if (c.savedBetween)
        Put("data.dm", *c.savedBetween);
    std::filesystem::remove("via.pb");
    w.Button2->click();
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(Contents("data.dm"), c.takings);
    EXPECT_EQ(Contents("via.pb"), "20");
    EXPECT_FALSE(w.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Presses, FailedExit,
                         testing::Values(SecondPress{"NothingSavedInBetween", std::nullopt, "1"},
                                         // Another game added 10 meanwhile.
                                         SecondPress{"AnotherGameSavedInBetween", "11", "11"}),
                         [](const testing::TestParamInfo<SecondPress>& info) {
                             return std::string(info.param.name);
                         });

// A takings file that exit cannot read is not written over: the box says
// why and the window stays open. Once it can, the run's takings are added to
// what the file holds then, never the design text written over it.
TEST_F(GameTest, ExitLeavesAStateFileThatStartUpCouldNotRead) {
    std::filesystem::create_directory("data.dm");
    Put("via.pb", "20");
    Tchis& w = Start();
    ASSERT_EQ(boxes_, std::vector<QString>{"File access denied."});
    w.Button1->click();
    w.Button2->click();
    EXPECT_EQ(boxes_, (std::vector<QString>{"File access denied.", "File access denied."}));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(std::filesystem::is_directory("data.dm"));
    EXPECT_EQ(Contents("via.pb"), "20");

    std::filesystem::remove("data.dm");
    Put("data.dm", "100");
    w.Button2->click();
    EXPECT_EQ(boxes_.size(), 2u);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Contents("data.dm"), "101");
    EXPECT_EQ(Contents("via.pb"), "20"); // never read, so never written over
}

// A spread file that start-up did not find is created at exit, unless
// another game has saved one since: that holds the other game's spread, and
// exit leaves it, with nothing amiss.
struct SpreadSince {
    const char* name;
    std::optional<std::string> savedSince; // another game's spread file; nullopt: none
    std::string spread;                    // the spread file at the end
};

void PrintTo(const SpreadSince& c, std::ostream* os) {
    *os << c.name;
}

class SpreadNotFound : public GameTest, public testing::WithParamInterface<SpreadSince> {};

TEST_P(SpreadNotFound, IsCreatedAtExitUnlessAnotherGameSavedOne) {
    const SpreadSince& c = GetParam();
    Put("data.dm", "5");
    Tchis& w = Start();
    ASSERT_EQ(boxes_, std::vector<QString>{"File not found."});
    EXPECT_EQ(Fields(), (std::vector<std::string>{"777", "5", "20", "0"}));
    EXPECT_EQ(Takings, 5);
    if (c.savedSince)
        Put("via.pb", *c.savedSince);
    w.Button2->click();
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Contents("data.dm"), "5");
    EXPECT_EQ(Contents("via.pb"), c.spread);
}

INSTANTIATE_TEST_SUITE_P(Files, SpreadNotFound,
                         testing::Values(SpreadSince{"Created", std::nullopt, "0"},
                                         SpreadSince{"SavedSinceByAnotherGame", "17", "17"}),
                         [](const testing::TestParamInfo<SpreadSince>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(GameTest, ClosingTheWindowWritesNothing) {
    PutStartingFiles();
    Tchis& w = Start();
    LosingThrow(w);
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Contents("data.dm"), "0");
    EXPECT_EQ(Contents("via.pb"), "20");
}

// ---- Takings files that start-up cannot use

// What the system knows of a directory entry, to see that it was left alone.
std::string EntryPicture(const char* name) {
    struct stat info {};
    if (::lstat(name, &info) != 0)
        return "missing";
    return std::to_string(info.st_mode) + " " + std::to_string(info.st_ino) + " " +
           std::to_string(info.st_size) + " " + std::to_string(info.st_blocks) + " " +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

struct Unusable {
    const char* name;
    void (*make)();
    const char* box;
    bool readAtExit; // whether the exit can read it: else it shows the box again
};

void PrintTo(const Unusable& c, std::ostream* os) {
    *os << c.name;
}

void OverlongTakings() {
    Put("data.dm", std::string(FirstLineLimit + 1, '1'));
}
void SparseTakings() {
    Put("data.dm", "");
    ASSERT_EQ(::truncate("data.dm", 2147483648LL), 0);
}
void FifoTakings() {
    ASSERT_EQ(::mkfifo("data.dm", 0666), 0);
}
void TakingsLinkedToZeros() {
    const std::string why = filetest::MakeDevice("zero", filetest::ZeroDevice());
    if (!why.empty())
        GTEST_SKIP() << why;
    ASSERT_EQ(::symlink("zero", "data.dm"), 0);
}
void TakingsLinkedNowhere() {
    ASSERT_EQ(::mkdir("synced", 0777), 0);
    ASSERT_EQ(::symlink("synced/gone", "data.dm"), 0);
}

class UnusableTakings : public GameTest, public testing::WithParamInterface<Unusable> {};

// Start-up shows the file's error at once and the game starts from the design
// texts. Exit leaves a file it cannot read as it was, shows the error again
// and keeps the window open; a link that leads nowhere is created through.
TEST_P(UnusableTakings, ShowTheirErrorAndAreLeftAsTheyAre) {
    const Unusable& c = GetParam();
    c.make();
    if (IsSkipped() || HasFatalFailure())
        return;
    Put("via.pb", "20");
    const std::string before = EntryPicture("data.dm");
    const std::string device = EntryPicture("zero"); // the node a link leads to
    ::alarm(30); // a start-up that waits for ever ends this test program
    Tchis& w = Start();
    ::alarm(0);
    ASSERT_EQ(boxes_, std::vector<QString>{c.box});
    EXPECT_EQ(stakeAsked_, 0);
    EXPECT_EQ(Fields(), (std::vector<std::string>{"777", "0", "20", "0"}));

    w.Button1->click();
    ::alarm(30);
    w.Button2->click();
    ::alarm(0);
    EXPECT_EQ(EntryPicture("data.dm"), before);
    EXPECT_EQ(EntryPicture("zero"), device);
    EXPECT_EQ(Contents("via.pb"), "20");
    if (c.readAtExit) {
        EXPECT_EQ(boxes_.size(), 1u);
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(Contents("synced/gone"), "1");
    } else {
        EXPECT_EQ(boxes_, (std::vector<QString>{c.box, c.box}));
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(Exists("synced/gone"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnusableTakings,
    testing::Values(Unusable{"LineTooLong", OverlongTakings, "I/O error 223.", false},
                    Unusable{"SparseTwoGigabytes", SparseTakings, "I/O error 223.", false},
                    Unusable{"Fifo", FifoTakings, "File access denied.", false},
                    Unusable{"LinkedToZeros", TakingsLinkedToZeros, "File access denied.", false},
                    Unusable{"LinkedNowhere", TakingsLinkedNowhere, "File not found.", true}),
    [](const testing::TestParamInfo<Unusable>& info) { return std::string(info.param.name); });

// A spread file that start-up could not read keeps the machine's spread: exit
// saves the takings, leaves it, shows start-up's error again and keeps the
// window open.
TEST_F(GameTest, ASpreadFileThatIsNotAPlainFileIsLeftAlone) {
    Put("data.dm", "0");
    ASSERT_EQ(::mkfifo("via.pb", 0666), 0);
    ::alarm(30);
    Tchis& w = Start();
    ASSERT_EQ(boxes_, std::vector<QString>{"File access denied."});
    LosingThrow(w);
    w.Button2->click();
    w.Button2->click(); // the takings are not added twice
    ::alarm(0);
    EXPECT_EQ(boxes_, (std::vector<QString>(3, "File access denied.")));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Contents("data.dm"), "1");
    struct stat info {};
    ASSERT_EQ(::lstat("via.pb", &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// ---- Spread files that start-up could not read, changed by the exit

// A descriptor of the spread file with an exclusive lock on it, as another
// game holds while it saves. A lock is held by an open file, so the game's
// own open in this process waits for it as for another process's.
int spreadLock = -1;

void UnreadableSpread() {
    ASSERT_TRUE(std::filesystem::create_directory("via.pb"));
}
void SpreadGone() {
    std::filesystem::remove("via.pb");
}
void LockedSpread() {
    Put("via.pb", "17");
    spreadLock = ::open("via.pb", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(spreadLock, 0);
    ASSERT_EQ(::flock(spreadLock, LOCK_EX | LOCK_NB), 0);
}
void SpreadUnlocked() {
    ::close(std::exchange(spreadLock, -1));
}

struct ChangedSpread {
    const char* name;
    void (*atStartUp)();
    void (*beforeExit)();
    const char* box;        // start-up's
    bool closes;            // else the exit shows start-up's box again
    const char* spreadFile; // what it holds afterwards
};

void PrintTo(const ChangedSpread& c, std::ostream* os) {
    *os << c.name;
}

class SpreadChangedBeforeExit : public GameTest, public testing::WithParamInterface<ChangedSpread> {
protected:
    void TearDown() override {
        if (spreadLock >= 0)
            ::close(std::exchange(spreadLock, -1));
        GameTest::TearDown();
    }
};

// What start-up met decides the exit: a file that is gone by then is created
// with this run's spread, the window closing; one that stands there still is
// left as it is, with start-up's box, even where the exit could read it now.
TEST_P(SpreadChangedBeforeExit, IsCreatedOnlyWhereGone) {
    const ChangedSpread& c = GetParam();
    Put("data.dm", "4");
    c.atStartUp();
    if (HasFatalFailure())
        return;
    Tchis& w = Start();
    ASSERT_EQ(boxes_, std::vector<QString>{c.box});
    c.beforeExit();
    w.Button2->click();
    EXPECT_EQ(boxes_.size(), c.closes ? 1u : 2u);
    EXPECT_EQ(boxes_.back(), c.box);
    EXPECT_EQ(w.isVisible(), !c.closes);
    EXPECT_EQ(Contents("data.dm"), "4");
    EXPECT_EQ(Contents("via.pb"), c.spreadFile);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SpreadChangedBeforeExit,
    testing::Values(ChangedSpread{"UnreadableThenGone", UnreadableSpread, SpreadGone,
                                  "File access denied.", true, "0"},
                    ChangedSpread{"LockedThenFree", LockedSpread, SpreadUnlocked, "I/O error 32.",
                                  false, "17"}),
    [](const testing::TestParamInfo<ChangedSpread>& info) { return std::string(info.param.name); });

// A failure after the takings file was read but before Edit2 holds its text
// (here an allocation that fails, as under a memory limit) leaves the file to
// the machine: exit does not write the design text over it.
TEST_F(GameTest, AFailureBeforeTheTakingsFieldIsSetLeavesTheFile) {
#ifdef TAMBREL_SANITIZED_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's allocator is not this program's to make fail";
#else
    const std::string takings(100000, '7'); // read in less than 150,000 bytes, shown in more
    Put("data.dm", takings);
    Put("via.pb", "20");
    Tchis w(Tchis::OnCreate::Skip);
    failAllocationsFrom = 150000;
    HandleEvent([&w] { w.FormCreate(); });
    failAllocationsFrom = 0;
    ASSERT_EQ(boxes_, std::vector<QString>{"std::bad_alloc."});
    EXPECT_EQ(FieldToBytes(w.Edit2->text()), "0");
    w.Button2->click();
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(Contents("data.dm"), takings);
    EXPECT_EQ(Contents("via.pb"), "20");
#endif
}

TEST_F(GameTest, ALinkedTakingsFileIsSavedThroughTheLink) {
    ASSERT_EQ(::mkdir("synced", 0777), 0);
    Put("synced/takings", "41", 0640);
    ASSERT_EQ(::symlink("synced/takings", "data.dm"), 0);
    Put("via.pb", "20");
    Tchis& w = Start();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(Fields()[1], "41");
    LosingThrow(w);
    w.Button2->click();
    EXPECT_TRUE(boxes_.empty());
    char target[64] = {};
    EXPECT_GT(::readlink("data.dm", target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "synced/takings");
    EXPECT_EQ(Contents("synced/takings"), "42");
    EXPECT_EQ(filetest::ModeOf("synced/takings"), 0640u);
    EXPECT_EQ(Contents("via.pb"), "20");
}

TEST_F(GameTest, ATakingsFileWithoutWriteBitsIsReadButNeverWritten) {
    Put("data.dm", "5", 0444);
    Put("via.pb", "20");
    Tchis& w = Start();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(Fields()[1], "5");
    LosingThrow(w);
    w.Button2->click();
    ASSERT_EQ(boxes_, std::vector<QString>{"File access denied."});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Contents("data.dm"), "5");
    EXPECT_EQ(Contents("via.pb"), "20");
}

// ---- Takings saved beside another game

// Without a takings file at start-up the run counts from 0, so its takings
// are added to a file another game has created since.
TEST_F(GameTest, ExitAddsToATakingsFileAnotherGameCreated) {
    Put("via.pb", "20");
    Tchis& w = Start();
    ASSERT_EQ(boxes_, std::vector<QString>{"File not found."});
    w.Button1->click();
    w.Button1->click();
    Put("data.dm", "10");
    w.Button2->click();
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(Contents("data.dm"), "12");
}

// A game in a process of its own, in the current folder (game_process). Each
// answer is the lines the game wrote for one command, the reply last.
class GameProcess {
public:
    GameProcess() {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(input[0], 0);
            ::dup2(output[1], 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::execl(TAMBREL_GAME_PROCESS, TAMBREL_GAME_PROCESS, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        in_ = input[1];
        out_ = output[0];
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;
    ~GameProcess() {
        if (in_ >= 0)
            ::close(in_);
        if (out_ >= 0)
            ::close(out_);
        if (pid_ > 0) {
            int status;
            ::waitpid(pid_, &status, 0);
        }
    }

    void Write(const std::string& command) {
        const std::string line = command + "\n";
        if (::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            ADD_FAILURE() << "cannot write to the game";
    }

    // The lines up to the next reply (a line that is no error box).
    std::vector<std::string> Answer() {
        std::vector<std::string> lines;
        for (;;) {
            const std::string line = Line();
            lines.push_back(line);
            if (line.rfind("box ", 0) != 0)
                return lines;
        }
    }

    std::vector<std::string> Send(const std::string& command) {
        Write(command);
        return Answer();
    }

private:
    std::string Line() {
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd ready{out_, POLLIN, 0};
            if (::poll(&ready, 1, 30000) <= 0)
                return "<no answer>";
            char bytes[512];
            const ssize_t got = ::read(out_, bytes, sizeof bytes);
            if (got <= 0)
                return "<ended>";
            buffer_.append(bytes, static_cast<std::size_t>(got));
        }
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// The second word of a reply: the takings field.
std::string TakingsOf(const std::vector<std::string>& answer) {
    const std::string& reply = answer.back();
    const auto first = reply.find(' ');
    const auto second = reply.find(' ', first + 1);
    return reply.substr(first + 1, second - first - 1);
}

struct TwoGamesCase {
    const char* name;
    std::optional<std::string> takings; // "data.dm" at start-up; nullopt: none
    int throwsA, throwsB;
    bool exitAtOnce; // both exit presses come at the same moment
    int rounds;
};

void PrintTo(const TwoGamesCase& c, std::ostream* os) {
    *os << c.name;
}

class TwoGames : public filetest::TempFolderTest,
                 public testing::WithParamInterface<TwoGamesCase> {};

// Two games started in one folder, both playing before either exits: the
// takings file ends with both runs' takings added to what both read.
TEST_P(TwoGames, KeepBothRunsTakings) {
    const TwoGamesCase& c = GetParam();
    for (int round = 0; round < c.rounds; ++round) {
        std::filesystem::remove("data.dm");
        if (c.takings)
            Put("data.dm", *c.takings);
        Put("via.pb", "20");
        const std::uint32_t start =
            c.takings ? static_cast<std::uint32_t>(StrToInt(*c.takings)) : 0;
        const std::vector<std::string> ready =
            c.takings ? std::vector<std::string>{"ready " + *c.takings + " 20"}
                      : std::vector<std::string>{"box File not found.", "ready 0 20"};
        GameProcess a;
        GameProcess b;
        ASSERT_EQ(a.Answer(), ready);
        ASSERT_EQ(b.Answer(), ready);
        std::string takingsA, takingsB;
        for (int i = 0; i < c.throwsA; ++i)
            takingsA = TakingsOf(a.Send("throw"));
        for (int i = 0; i < c.throwsB; ++i)
            takingsB = TakingsOf(b.Send("throw"));
        std::vector<std::string> exitA, exitB;
        if (c.exitAtOnce) {
            a.Write("exit");
            b.Write("exit");
            exitA = a.Answer();
            exitB = b.Answer();
        } else {
            exitA = a.Send("exit");
            exitB = b.Send("exit");
        }
        EXPECT_EQ(exitA, std::vector<std::string>{"exited " + takingsA + " 0"});
        EXPECT_EQ(exitB, std::vector<std::string>{"exited " + takingsB + " 0"});
        const std::uint32_t both = static_cast<std::uint32_t>(StrToInt(takingsA)) +
                                   static_cast<std::uint32_t>(StrToInt(takingsB)) - start;
        EXPECT_EQ(Contents("data.dm"), IntToStr(static_cast<std::int32_t>(both)))
            << "round " << round << ": " << takingsA << " and " << takingsB;
        EXPECT_EQ(filetest::Snapshot().size(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, TwoGames,
    testing::Values(TwoGamesCase{"FromTheStartingFiles", "0", 3, 7, false, 1},
                    TwoGamesCase{"WithoutATakingsFile", std::nullopt, 3, 7, false, 1},
                    TwoGamesCase{"NearTheTop", "2147483640", 3, 7, false, 1},
                    TwoGamesCase{"ExitingAtOnce", "0", 2, 2, true, 5}),
    [](const testing::TestParamInfo<TwoGamesCase>& info) { return std::string(info.param.name); });

} // namespace
