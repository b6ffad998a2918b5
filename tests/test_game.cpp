// The game as the window plays it: start-up, throws and exit through the
// handlers of the main window, with real state files in a fresh folder, the
// generator at known states, the stake dialog answered as a player would and
// the error boxes collected.
#include "ErrorBoxHook.h"
#include "FileTestSupport.h"
#include "Forms.h"
#include "InputBox.h"
#include "Random.h"
#include "Rules.h"
#include "TextConversion.h"
#include "Unit1.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::string_literals;
using filetest::Contents;
using filetest::Put;

namespace {

class QtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        app_ = std::make_unique<QApplication>(argc_, argv_);
        InitializeForms();
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[8] = "Tambrel";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};
[[maybe_unused]] testing::Environment* const qtEnvironment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

// A seed from which a throw at spread 20 shows 560 and loses.
constexpr std::uint32_t LosingSeed = 45296789;

// The player's answer to the stake dialog: a text typed and confirmed, or
// Cancel.
struct Answer {
    std::optional<QString> typed; // nullopt: Cancel
};

class GameTest : public filetest::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        Coins = Takings = Spread = 0;
        previousHook_ = SetErrorBoxHook([this](const QString& title, const QString& text) {
            boxes_.push_back(text);
            titles_.push_back(title);
        });
    }

    void TearDown() override {
        window_.reset();
        SetErrorBoxHook(previousHook_);
        TempFolderTest::TearDown();
    }

    // Creates the window, which runs start-up; the stake dialog, if it comes,
    // gets the answer.
    Tchis& Start(Answer answer = {QStringLiteral("100")}) {
        QTimer answering;
        answering.setInterval(0);
        QObject::connect(&answering, &QTimer::timeout, [&] {
            auto* dialog = QApplication::activeModalWidget();
            if (dialog == nullptr || dialog->objectName() != InputBoxName)
                return;
            ++stakeAsked_;
            auto* edit = dialog->findChild<QLineEdit*>(InputBoxEditName);
            if (answer.typed) {
                edit->setText(*answer.typed);
                dialog->findChild<QPushButton*>(InputBoxOkName)->click();
            } else {
                dialog->findChild<QPushButton*>(InputBoxCancelName)->click();
            }
        });
        answering.start();
        window_ = std::make_unique<Tchis>();
        answering.stop();
        window_->show();
        return *window_;
    }

    // The files a new game folder starts with: takings 0, spread 20.
    static void PutStartingFiles() {
        Put("data.dm", "0");
        Put("via.pb", "20");
    }

    // A throw that, from spread 20, shows 560 and pays nothing.
    static void LosingThrow(Tchis& w) {
        RandSeed = LosingSeed;
        w.Button1->click();
    }

    // The texts of the four fields: reel, takings, coins, spread.
    std::vector<std::string> Fields() {
        return {FieldToBytes(window_->Edit1->text()), FieldToBytes(window_->Edit2->text()),
                FieldToBytes(window_->Edit3->text()), FieldToBytes(window_->Edit4->text())};
    }

    static bool Exists(const char* name) { return std::filesystem::exists(name); }

    // Makes the window the active one, so that focus changes in it take
    // effect as they do for a player.
    static void Activate(Tchis& w) {
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    // The name of the widget with the keyboard focus ("chis" for the window
    // itself), or "none".
    static std::string Focused() {
        const QWidget* focus = QApplication::focusWidget();
        return focus == nullptr ? "none" : focus->objectName().toStdString();
    }

    std::vector<QString> boxes_;
    std::vector<QString> titles_;
    int stakeAsked_ = 0;

private:
    std::unique_ptr<Tchis> window_;
    ErrorBoxHook previousHook_;
};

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
    std::int32_t coins;    // Coins after start-up
    const char* coinField; // Edit3 after start-up
    std::size_t errorBoxes;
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
    EXPECT_EQ(boxes_.size(), GetParam().errorBoxes);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StakeDialog,
    testing::Values(StakeCase{"Cancel", {std::nullopt}, 20, "20", 0},
                    StakeCase{"Fifty", {QStringLiteral("50")}, 10, "10", 0},
                    StakeCase{"Capped", {QStringLiteral("1000")}, 50, "50", 0},
                    StakeCase{"Nothing", {QStringLiteral("2")}, 0, "0", 0},
                    // Not an integer: Coins stays 0 and the field keeps its design text.
                    StakeCase{"Empty", {QString()}, 0, "20", 1},
                    StakeCase{"Words", {QStringLiteral("сто")}, 0, "20", 1}),
    [](const testing::TestParamInfo<StakeCase>& info) { return std::string(info.param.name); });

TEST_F(GameTest, TypedAnswerThatIsNotANumberIsQuotedInTheBox) {
    PutStartingFiles();
    Start({QStringLiteral("сто")});
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], QStringLiteral("'сто' is not a valid integer value."));
}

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

TEST_F(GameTest, LastCoinLeavesTheFocusWithTheWindowAndTheReelAsItWas) {
    PutStartingFiles();
    Tchis& w = Start({QStringLiteral("5")}); // one coin
    Activate(w);
    ASSERT_EQ(Focused(), "Button1");
    RandSeed = LosingSeed;
    QTest::keyClick(w.Button1, Qt::Key_Space); // 560: lost, no coins left
    ASSERT_FALSE(w.Button1->isEnabled());

    // No control has the focus: the window holds it itself.
    EXPECT_EQ(Focused(), "chis");
    EXPECT_FALSE(w.Edit1->hasSelectedText());
    int red = 0;
    EXPECT_TRUE(IsRedOnWhite(ReelInside(w), &red)) << "the reel is painted as a selection";
    EXPECT_GT(red, 50) << "the reel shows no red figures";

    // A Tab goes to the reel, which then selects its text as any edit box
    // does; four more reach the exit button.
    QTest::keyClick(&w, Qt::Key_Tab);
    EXPECT_EQ(Focused(), "Edit1");
    EXPECT_TRUE(w.Edit1->hasSelectedText());
    for (int tab = 2; tab <= 5; ++tab)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(Focused(), "Button2");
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

TEST_F(GameTest, TakingsThatAreNotAnIntegerMakeEveryThrowFail) {
    Put("data.dm", "abc");
    Put("via.pb", "20");
    Tchis& w = Start();
    ASSERT_EQ(boxes_, std::vector<QString>{"'abc' is not a valid integer value."});
    EXPECT_EQ(stakeAsked_, 0);
    EXPECT_EQ(Fields(), (std::vector<std::string>{"777", "abc", "20", "0"}));

    Spread = 7; // so that the one field a failing throw changes shows it
    RandSeed = 1234;
    for (int press = 1; press <= 2; ++press) {
        w.Button1->click();
        EXPECT_EQ(boxes_.size(), static_cast<std::size_t>(1 + press));
        EXPECT_EQ(boxes_.back(), QStringLiteral("'abc' is not a valid integer value."));
        EXPECT_EQ(Fields(), (std::vector<std::string>{"777", "abc", "20", "7"}));
        EXPECT_EQ(w.Label1->text(), QStringLiteral("Кидайте монету"));
        EXPECT_EQ(RandSeed, 1234u); // no draws
        EXPECT_EQ(Spread, 7);
        EXPECT_TRUE(w.Button1->isEnabled());
    }

    // The takings file was read, so it goes back as it was; the spread file
    // was never read, so it keeps the machine's spread.
    w.Button2->click();
    EXPECT_EQ(Contents("data.dm"), "abc");
    EXPECT_EQ(Contents("via.pb"), "20");
}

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

TEST_F(GameTest, FailedExitKeepsTheWindowOpenAndSucceedsOnTheNextPress) {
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

    std::filesystem::remove("via.pb");
    w.Button2->click();
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(Contents("via.pb"), "20");
    EXPECT_FALSE(w.isVisible());
}

TEST_F(GameTest, ExitLeavesAStateFileThatStartUpCouldNotRead) {
    std::filesystem::create_directory("data.dm");
    Put("via.pb", "20");
    Tchis& w = Start();
    ASSERT_EQ(boxes_, std::vector<QString>{"File access denied."});
    w.Button1->click();
    w.Button2->click();
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory("data.dm"));
    EXPECT_EQ(Contents("via.pb"), "20"); // never read, so never written over
    EXPECT_FALSE(w.isVisible());
}

TEST_F(GameTest, ExitCreatesTheSpreadFileWhenStartUpStoppedBeforeIt) {
    Put("data.dm", "5");
    Tchis& w = Start();
    ASSERT_EQ(boxes_, std::vector<QString>{"File not found."});
    EXPECT_EQ(Fields(), (std::vector<std::string>{"777", "5", "20", "0"}));
    EXPECT_EQ(Takings, 5);
    w.Button2->click();
    EXPECT_EQ(Contents("data.dm"), "5");
    EXPECT_EQ(Contents("via.pb"), "0");
}

TEST_F(GameTest, ClosingTheWindowWritesNothing) {
    PutStartingFiles();
    Tchis& w = Start();
    LosingThrow(w);
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Contents("data.dm"), "0");
    EXPECT_EQ(Contents("via.pb"), "20");
}

} // namespace
