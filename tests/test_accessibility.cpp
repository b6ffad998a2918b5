// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// What the platform's edit boxes answer a screen reader: every text and
// boundary question at once, the ends of the text included (a watchdog ends
// the program when one does not return), in pieces that agree with the text;
// one run of attributes over the whole text; and the input dialog's edit box
// named by its prompt.
#include "Accessibility.h"
#include "Controls.h"
#include "InputBox.h"
#include "QtTestSupport.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QTextEdit>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

[[maybe_unused]] ::testing::Environment* const application =
    qttest::UseApplication({.name = "test_accessibility"});

// Ends the test program with a message when the question it watches has
// not returned within two seconds: a question that never returns would
// otherwise hold the test until CTest's timeout.
class Watchdog {
public:
    Watchdog()
        : thread_([this] {
              std::unique_lock lock(mutex_);
              while (!done_) {
                  const int seen = asked_;
                  if (!woken_.wait_for(lock, 2s, [&] { return done_ || asked_ != seen; })) {
                      std::fprintf(stderr, "FAILED: no answer within 2 s to %s\n",
                                   question_.c_str());
                      std::fflush(stderr);
                      std::_Exit(3);
                  }
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        woken_.notify_one();
        thread_.join();
    }

    // The question about to be asked.
    void Asking(std::string question) {
        {
            std::lock_guard lock(mutex_);
            question_ = std::move(question);
            ++asked_;
        }
        woken_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    std::string question_ = "the first question";
    int asked_ = 0;
    bool done_ = false;
    std::thread thread_;
};

QAccessibleTextInterface* TextOf(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->textInterface() : nullptr;
}

enum class Piece { Before, At, After };

const char* PieceName(Piece piece) {
    switch (piece) {
    case Piece::Before:
        return "before";
    case Piece::At:
        return "at";
    case Piece::After:
        return "after";
    }
    return "?";
}

QString Ask(QAccessibleTextInterface* text, Piece piece, int offset,
            QAccessible::TextBoundaryType kind, int* start, int* end) {
    switch (piece) {
    case Piece::Before:
        return text->textBeforeOffset(offset, kind, start, end);
    case Piece::At:
        return text->textAtOffset(offset, kind, start, end);
    case Piece::After:
        return text->textAfterOffset(offset, kind, start, end);
    }
    return {};
}

const QAccessible::TextBoundaryType Kinds[] = {
    QAccessible::CharBoundary,      QAccessible::WordBoundary, QAccessible::SentenceBoundary,
    QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary,
};

// Every question about every offset, the ends and beyond them included, gets
// an answer at once, and each answer is the text between the offsets given.
TEST(EditBoxText, EveryQuestionIsAnsweredAndAgreesWithTheText) {
    TEdit edit;
    QAccessibleTextInterface* text = TextOf(&edit);
    ASSERT_NE(text, nullptr);
    Watchdog watchdog;
    for (const QString& value :
         {QString("100"), QString(), QString("12 34"), QString("Ваши монеты"),
          QString("-2147483648"), QString("a.  b, c!"), QString("x 40")}) {
        edit.setText(value);
        const int length = static_cast<int>(value.size());
        for (QAccessible::TextBoundaryType kind : Kinds) {
            for (int offset = -1; offset <= length + 1; ++offset) {
                for (Piece piece : {Piece::Before, Piece::At, Piece::After}) {
                    const std::string question = "the piece " + std::string(PieceName(piece)) +
                                                 " offset " + std::to_string(offset) + " of \"" +
                                                 value.toStdString() + "\", boundary " +
                                                 std::to_string(kind);
                    SCOPED_TRACE(question);
                    watchdog.Asking(question);
                    int start = -2;
                    int end = -2;
                    const QString answer = Ask(text, piece, offset, kind, &start, &end);
                    ASSERT_LE(0, start);
                    ASSERT_LE(start, end);
                    ASSERT_LE(end, length);
                    EXPECT_EQ(answer, value.mid(start, end - start));
                }
            }
        }
    }
}

// Fails the running test on every message Qt prints while it stands.
class NoMessages {
public:
    NoMessages() : previous_(qInstallMessageHandler(&Fail)) {}
    ~NoMessages() { qInstallMessageHandler(previous_); }
    NoMessages(const NoMessages&) = delete;
    NoMessages& operator=(const NoMessages&) = delete;

private:
    static void Fail(QtMsgType, const QMessageLogContext&, const QString& message) {
        ADD_FAILURE() << "Qt printed: " << message.toStdString();
    }
    QtMessageHandler previous_;
};

// The payout board's column, as the window fills it.
const QString Column = QStringLiteral("x 1\nx 2\nx 5\nx 10\nx 15\nx 20\nx 30\nx 40");

// A payout column answers every question at once and prints nothing, its
// ends and beyond them included: a piece asked for beyond either end is the
// one at the end, as the edit boxes answer.
TEST(ColumnText, PiecesBeyondEitherEndAreThoseAtTheEnd) {
    QTextEdit column;
    column.setPlainText(Column);
    column.resize(49, 209);
    column.show();
    QAccessibleTextInterface* text = TextOf(&column);
    ASSERT_NE(text, nullptr);
    const int length = text->characterCount();
    ASSERT_EQ(length, Column.size());
    Watchdog watchdog;
    NoMessages quiet;
    for (QAccessible::TextBoundaryType kind : Kinds) {
        for (Piece piece : {Piece::Before, Piece::At, Piece::After}) {
            int endStart = -2;
            int endEnd = -2;
            const QString atEnd = Ask(text, piece, length, kind, &endStart, &endEnd);
            for (int offset : {-3, -1, 0, 1, length - 1, length, length + 1, length + 40}) {
                const std::string question = "the piece " + std::string(PieceName(piece)) +
                                             " offset " + std::to_string(offset) +
                                             " of a column, boundary " + std::to_string(kind);
                SCOPED_TRACE(question);
                watchdog.Asking(question);
                int start = -2;
                int end = -2;
                const QString answer = Ask(text, piece, offset, kind, &start, &end);
                ASSERT_LE(0, start);
                ASSERT_LE(start, end);
                ASSERT_LE(end, length);
                EXPECT_EQ(answer, Column.mid(start, end - start));
                if (offset < 0 || offset > length) {
                    EXPECT_EQ(answer, atEnd);
                    EXPECT_EQ(start, endStart);
                    EXPECT_EQ(end, endEnd);
                }
            }
        }
    }
}

// Every other question about offsets beyond either end: taken to the nearest
// end, and answered without a word on standard error.
TEST(ColumnText, OtherQuestionsBeyondEitherEndAreClampedAndQuiet) {
    QTextEdit column;
    column.setPlainText(Column);
    column.resize(49, 209);
    column.show();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&column);
    ASSERT_NE(accessible, nullptr);
    QAccessibleTextInterface* text = accessible->textInterface();
    QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
    ASSERT_TRUE(text && editable);
    const int length = static_cast<int>(Column.size());
    NoMessages quiet;

    struct Range {
        int start, end;
        QString answer;
    };
    for (const Range& range : std::vector<Range>{{-1, length + 1, Column},
                                                 {0, length + 1, Column},
                                                 {0, -1, Column},
                                                 {-5, 3, "x 1"},
                                                 {length - 2, length + 9, "40"},
                                                 {length, length + 1, ""},
                                                 {length + 1, length + 9, ""},
                                                 {-9, -3, Column}}) {
        SCOPED_TRACE("the text from " + std::to_string(range.start) + " to " +
                     std::to_string(range.end));
        EXPECT_EQ(text->text(range.start, range.end), range.answer);
    }

    // The character boxes: none beyond either end; the range a reader asks
    // for one past the end is the boxes of the characters within it.
    for (int offset : {-2, -1, length, length + 1, length + 20}) {
        SCOPED_TRACE("the box of offset " + std::to_string(offset));
        EXPECT_EQ(text->characterRect(offset), QRect());
    }
    EXPECT_FALSE(text->characterRect(0).isEmpty());
    EXPECT_FALSE(text->characterRect(length - 1).isEmpty());
    EXPECT_EQ(text->offsetAtPoint(column.mapToGlobal(QPoint(-50, -50))), -1);

    struct Run {
        int offset, start, end;
    };
    for (const Run& run : std::vector<Run>{{-2, -1, -1},
                                           {-1, -1, -1},
                                           {0, 0, length},
                                           {length, 0, length},
                                           {length + 1, -1, -1}}) {
        SCOPED_TRACE("the attributes at " + std::to_string(run.offset));
        int start = -2;
        int end = -2;
        EXPECT_EQ(text->attributes(run.offset, &start, &end), QString());
        EXPECT_EQ(start, run.start);
        EXPECT_EQ(end, run.end);
    }

    text->setSelection(0, -3, length + 4);
    int start = -2;
    int end = -2;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, length);
    text->setCursorPosition(length + 9);
    EXPECT_EQ(text->cursorPosition(), length);
    text->setCursorPosition(-3);
    EXPECT_EQ(text->cursorPosition(), 0);
    text->scrollToSubstring(-3, length + 3);
    EXPECT_EQ(text->cursorPosition(), 0) << "scrolling leaves the caret";

    editable->insertText(length + 5, "!");
    EXPECT_EQ(column.toPlainText(), Column + "!");
    EXPECT_EQ(text->cursorPosition(), length + 1);
    editable->deleteText(-3, 2);
    EXPECT_EQ(column.toPlainText(), Column.mid(2) + "!");
    editable->replaceText(length - 2, length + 9, "5"); // the "!" and beyond
    EXPECT_EQ(column.toPlainText(), Column.mid(2) + "5");
    EXPECT_EQ(text->cursorPosition(), length - 1);
}

// A column's lines and paragraphs are its rows, each with the line break
// after it; its characters stand in order on their rows, and the offset at
// each one's centre is that character.
TEST(ColumnText, RowsAreLinesAndCharactersStandWhereDrawn) {
    QTextEdit column;
    column.setPlainText("x 1\nx 40");
    column.resize(100, 100);
    column.show();
    QAccessibleTextInterface* text = TextOf(&column);
    ASSERT_NE(text, nullptr);
    struct Case {
        Piece piece;
        QAccessible::TextBoundaryType kind;
        int offset;
        QString answer;
        int start, end;
    };
    using Q = QAccessible;
    const std::vector<Case> cases = {
        {Piece::At, Q::LineBoundary, 0, "x 1\n", 0, 4},
        {Piece::At, Q::LineBoundary, 3, "x 1\n", 0, 4},
        {Piece::At, Q::LineBoundary, 4, "x 40", 4, 8},
        {Piece::At, Q::LineBoundary, 8, "x 40", 4, 8},
        {Piece::After, Q::LineBoundary, 0, "x 40", 4, 8},
        {Piece::Before, Q::LineBoundary, 8, "x 1\n", 0, 4},
        {Piece::At, Q::ParagraphBoundary, 5, "x 40", 4, 8},
        {Piece::At, Q::WordBoundary, 3, "\n", 3, 4},
        {Piece::At, Q::NoBoundary, 2, "x 1\nx 40", 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(PieceName(c.piece)) + " " + std::to_string(c.offset) +
                     ", boundary " + std::to_string(c.kind));
        int start = -2;
        int end = -2;
        EXPECT_EQ(Ask(text, c.piece, c.offset, c.kind, &start, &end), c.answer);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
    QRect previous;
    for (int offset : {4, 5, 6, 7}) {
        SCOPED_TRACE(offset);
        const QRect box = text->characterRect(offset);
        ASSERT_FALSE(box.isEmpty());
        if (offset > 4) {
            EXPECT_EQ(box.top(), previous.top());
            EXPECT_GT(box.left(), previous.right());
        }
        EXPECT_GT(box.top(), text->characterRect(0).bottom() - 1) << "on the second row";
        EXPECT_EQ(text->offsetAtPoint(box.center()), offset);
        previous = box;
    }
    // A line break at the end begins an empty last line, where the caret
    // then stands.
    column.setPlainText("x 1\n");
    int start = -2;
    int end = -2;
    EXPECT_EQ(text->textAtOffset(4, QAccessible::LineBoundary, &start, &end), "");
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 4);
    EXPECT_EQ(text->textBeforeOffset(4, QAccessible::LineBoundary, &start, &end), "x 1\n");
}

// The answers that a screen reader moving through the text relies on: the
// word at the end of a text (where it asks after Ctrl+Right) is empty there,
// and the line at the end is the whole line.
TEST(EditBoxText, PiecesAtTheEndsAndBetweenWords) {
    struct Case {
        QString text;
        Piece piece;
        QAccessible::TextBoundaryType kind;
        int offset;
        QString answer;
        int start;
        int end;
    };
    using Q = QAccessible;
    const std::vector<Case> cases = {
        {"100", Piece::At, Q::WordBoundary, 3, "", 3, 3},
        {"100", Piece::At, Q::WordBoundary, -1, "", 3, 3},
        {"100", Piece::At, Q::WordBoundary, 0, "100", 0, 3},
        {"100", Piece::At, Q::WordBoundary, 2, "100", 0, 3},
        {"100", Piece::Before, Q::WordBoundary, 3, "100", 0, 3},
        {"100", Piece::After, Q::WordBoundary, 0, "", 3, 3},
        {"100", Piece::At, Q::CharBoundary, 3, "", 3, 3},
        {"100", Piece::At, Q::CharBoundary, 2, "0", 2, 3},
        {"100", Piece::Before, Q::CharBoundary, 3, "0", 2, 3},
        {"100", Piece::Before, Q::CharBoundary, 0, "", 0, 0},
        {"100", Piece::At, Q::LineBoundary, 3, "100", 0, 3},
        {"100", Piece::At, Q::ParagraphBoundary, 3, "100", 0, 3},
        {"100", Piece::At, Q::SentenceBoundary, 3, "100", 0, 3},
        {"100", Piece::At, Q::NoBoundary, 1, "100", 0, 3},
        {"100", Piece::After, Q::LineBoundary, 0, "", 3, 3},
        {"12 34", Piece::At, Q::WordBoundary, 2, " ", 2, 3},
        {"12 34", Piece::At, Q::WordBoundary, 3, "34", 3, 5},
        {"12 34", Piece::After, Q::WordBoundary, 0, " ", 2, 3},
        {"12 34", Piece::Before, Q::WordBoundary, 5, "34", 3, 5},
        {"12 34", Piece::At, Q::WordBoundary, 5, "", 5, 5},
        // A run of punctuation between two words is one piece.
        {"1--2", Piece::At, Q::WordBoundary, 1, "--", 1, 3},
        {"1--2", Piece::At, Q::WordBoundary, 2, "--", 1, 3},
        {"1--2", Piece::After, Q::WordBoundary, 1, "2", 3, 4},
        {"", Piece::At, Q::WordBoundary, 0, "", 0, 0},
        {"", Piece::At, Q::LineBoundary, 0, "", 0, 0},
    };
    TEdit edit;
    QAccessibleTextInterface* text = TextOf(&edit);
    ASSERT_NE(text, nullptr);
    Watchdog watchdog;
    for (const Case& c : cases) {
        const std::string question = std::string(PieceName(c.piece)) + " " +
                                     std::to_string(c.offset) + " of \"" + c.text.toStdString() +
                                     "\", boundary " + std::to_string(c.kind);
        SCOPED_TRACE(question);
        watchdog.Asking(question);
        edit.setText(c.text);
        int start = -2;
        int end = -2;
        EXPECT_EQ(Ask(text, c.piece, c.offset, c.kind, &start, &end), c.answer);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
}

// A run of attributes never ends where it starts: a screen reader cuts the
// line it reads at the end of the run, and read "27" as "2".
TEST(EditBoxText, OneRunOfAttributesOverTheWholeText) {
    TEdit edit;
    QAccessibleTextInterface* text = TextOf(&edit);
    ASSERT_NE(text, nullptr);
    for (const QString& value : {QString("27"), QString("0"), QString("100"), QString()}) {
        edit.setText(value);
        for (int offset = 0; offset <= value.size(); ++offset) {
            SCOPED_TRACE(value.toStdString() + " at " + std::to_string(offset));
            int start = -2;
            int end = -2;
            EXPECT_EQ(text->attributes(offset, &start, &end), QString());
            EXPECT_EQ(start, 0);
            EXPECT_EQ(end, value.size());
        }
    }
}

// The text read is the text shown, the selection and caret are the box's,
// and a read-only box takes no text from a screen reader.
TEST(EditBoxText, TextSelectionCaretAndReadOnly) {
    TEdit edit;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&edit);
    ASSERT_NE(accessible, nullptr);
    QAccessibleTextInterface* text = accessible->textInterface();
    QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
    ASSERT_NE(text, nullptr);
    ASSERT_NE(editable, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);

    edit.setText("1234");
    EXPECT_EQ(text->characterCount(), 4);
    EXPECT_EQ(text->text(1, 3), "23");
    EXPECT_EQ(text->text(0, -1), "1234");
    EXPECT_EQ(text->text(3, 99), "4");
    EXPECT_EQ(accessible->text(QAccessible::Value), "1234");
    edit.setSelection(1, 2);
    ASSERT_EQ(text->selectionCount(), 1);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 3);
    text->setCursorPosition(4);
    EXPECT_EQ(edit.cursorPosition(), 4);
    EXPECT_EQ(text->selectionCount(), 0);

    editable->replaceText(1, 3, "xy");
    EXPECT_EQ(edit.text(), "1xy4");
    EXPECT_EQ(text->cursorPosition(), 3) << "the caret after the new text";
    editable->insertText(1, "x");
    EXPECT_EQ(edit.text(), "1xxy4");
    EXPECT_EQ(text->cursorPosition(), 2) << "the caret after the inserted text";
    editable->deleteText(1, 2);
    EXPECT_EQ(edit.text(), "1xy4");
    EXPECT_EQ(text->cursorPosition(), 1);
    EXPECT_TRUE(accessible->state().editable);
    edit.setReadOnly(true);
    editable->insertText(0, "9");
    EXPECT_EQ(edit.text(), "1xy4");
    EXPECT_TRUE(accessible->state().readOnly);

    edit.setEchoMode(QLineEdit::Password);
    EXPECT_NE(text->text(0, 4), "1xy4") << "a password box reads its bullets";
    EXPECT_TRUE(accessible->state().passwordEdit);
}

// The input dialog's edit box is named by its prompt, which labels it, and
// answers at its end too.
TEST(StakeDialog, EditBoxIsNamedByItsPromptAndAnswersAtItsEnd) {
    const QString prompt = QStringLiteral("Введите вашу сумму в руб.(max 250)");
    bool checked = false;
    qttest::WhenModal([&](QWidget* dialog) {
        auto* edit = qttest::Part<QLineEdit>(dialog, InputBoxEditName);
        auto* label = qttest::Part<QLabel>(dialog, InputBoxPromptName);
        ASSERT_TRUE(edit && label);
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(edit);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->role(), QAccessible::EditableText);
        EXPECT_EQ(box->text(QAccessible::Name), prompt);
        const auto labels = box->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.front().first->object(), label);
        QAccessibleTextInterface* text = box->textInterface();
        ASSERT_NE(text, nullptr);
        {
            Watchdog watchdog;
            watchdog.Asking("the word at the end of the stake box");
            int start = -1;
            int end = -1;
            EXPECT_EQ(text->textAtOffset(3, QAccessible::WordBoundary, &start, &end), "");
            EXPECT_EQ(start, 3);
            int attributeStart = -1;
            int attributeEnd = -1;
            text->attributes(0, &attributeStart, &attributeEnd);
            EXPECT_EQ(attributeEnd, 3);
        }
        checked = true;
        qttest::Part<QPushButton>(dialog, InputBoxOkName)->click();
    });
    EXPECT_EQ(InputBox("Добро пожаловать!", prompt.toStdString(), "100"), "100");
    EXPECT_TRUE(checked);
}

} // namespace
