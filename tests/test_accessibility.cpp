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
#include <QTextEdit>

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

// The payout columns are Qt's own multi-line boxes; they too answer every
// question at once, at their ends too.
TEST(ColumnText, EveryQuestionIsAnswered) {
    QTextEdit column;
    column.setPlainText("x 1\nx 2\nx 40");
    QAccessibleTextInterface* text = TextOf(&column);
    ASSERT_NE(text, nullptr);
    const int length = text->characterCount();
    Watchdog watchdog;
    for (QAccessible::TextBoundaryType kind : Kinds) {
        for (int offset = -1; offset <= length + 1; ++offset) {
            for (Piece piece : {Piece::Before, Piece::At, Piece::After}) {
                watchdog.Asking("the piece " + std::string(PieceName(piece)) + " offset " +
                                std::to_string(offset) + " of a column, boundary " +
                                std::to_string(kind));
                int start = -2;
                int end = -2;
                Ask(text, piece, offset, kind, &start, &end);
                EXPECT_LE(end, length);
            }
        }
    }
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
