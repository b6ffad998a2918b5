// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Support for the tests that run Qt widgets: one QApplication for a whole test
// program, Qt values that read well in failure messages, and ways to work the
// modal dialogs the program shows while a test waits in their modal loops.
#pragma once

#include "ApplicationSetup.h"
#include "InputBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QDialog>
#include <QLatin1StringView>
#include <QLineEdit>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

// ---- Readable values -----------------------------------------------------
// Qt's types are in the global namespace, so their printers must be too.

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QColor& colour, std::ostream* out) {
    *out << "rgb(" << colour.red() << ", " << colour.green() << ", " << colour.blue() << ")";
}
inline void PrintTo(const QPoint& point, std::ostream* out) {
    *out << "(" << point.x() << ", " << point.y() << ")";
}
inline void PrintTo(const QSize& size, std::ostream* out) {
    *out << size.width() << " x " << size.height();
}
inline void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.width() << " x " << rect.height() << " at (" << rect.x() << ", " << rect.y()
         << ")";
}

namespace qttest {

// A QString from UTF-8 text, for the tables of cases.
inline QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// ---- The application -----------------------------------------------------

struct ApplicationOptions {
    // The program's name as the application sees it (argv[0]); the error box
    // takes its title from it.
    std::string name;
    // Qt's scale factor, set before the application is created; 1 leaves it.
    int scale = 1;
    // Whether the program's look and font substitutes are put in place, as
    // the game does before it creates its window.
    bool forms = true;
};

// Creates the QApplication before the first test and destroys it after the
// last. Register it with UseApplication.
class ApplicationEnvironment : public testing::Environment {
public:
    explicit ApplicationEnvironment(ApplicationOptions options) : options_(std::move(options)) {}

    void SetUp() override {
        if (options_.scale != 1)
            qputenv("QT_SCALE_FACTOR", QByteArray::number(options_.scale));
        argv_[0] = options_.name.data();
        application_ = std::make_unique<QApplication>(argc_, argv_);
        if (options_.forms)
            InitializeForms();
    }
    void TearDown() override { application_.reset(); }

private:
    ApplicationOptions options_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> application_;
};

// One QApplication for the test program:
//     [[maybe_unused]] auto* const application = qttest::UseApplication({"test_x"});
inline testing::Environment* UseApplication(ApplicationOptions options) {
    return testing::AddGlobalTestEnvironment(new ApplicationEnvironment(std::move(options)));
}

// ---- Modal dialogs -------------------------------------------------------

// Runs `act` on the modal widget as soon as a modal loop shows one. Should
// `act` leave it open, the test fails and the widget is closed, so that a
// fault never leaves a test waiting in a modal loop.
inline void WhenModal(std::function<void(QWidget*)> act, int triesLeft = 1000) {
    QTimer::singleShot(0, [act = std::move(act), triesLeft]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            if (triesLeft > 0)
                WhenModal(std::move(act), triesLeft - 1);
            else
                ADD_FAILURE() << "no modal widget was shown";
            return;
        }
        act(modal);
        QTimer::singleShot(0, [left = QPointer<QWidget>(modal)] {
            if (left && left->isVisible()) {
                ADD_FAILURE() << "the modal widget is still open";
                if (auto* dialog = qobject_cast<QDialog*>(left.data()))
                    dialog->done(QDialog::Rejected);
                else
                    left->close();
            }
        });
    });
}

// A part of a dialog by its object name; a missing part fails the test.
template <class T> T* Part(QWidget* dialog, const char* name) {
    T* part = dialog->findChild<T*>(QLatin1StringView(name));
    EXPECT_NE(part, nullptr) << name;
    return part;
}

// Answers the input dialog as a player would: types the text and presses
// "OK", or presses "Cancel" when there is no text.
inline void AnswerInputBox(QWidget* dialog, const std::optional<QString>& typed) {
    if (typed) {
        Part<QLineEdit>(dialog, InputBoxEditName)->setText(*typed);
        Part<QPushButton>(dialog, InputBoxOkName)->click();
    } else {
        Part<QPushButton>(dialog, InputBoxCancelName)->click();
    }
}

// While it exists, every input dialog that a modal loop shows is answered
// with the same text (or Cancel), and counted. For code that may or may not
// ask, such as the game's start-up.
class InputBoxAnswerer {
public:
    explicit InputBoxAnswerer(std::optional<QString> typed) : typed_(std::move(typed)) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (dialog == nullptr || dialog->objectName() != QLatin1StringView(InputBoxName))
                return;
            ++asked_;
            AnswerInputBox(dialog, typed_);
        });
        timer_.start();
    }

    // How many input dialogs were answered.
    int Asked() const { return asked_; }

private:
    std::optional<QString> typed_;
    QTimer timer_;
    int asked_ = 0;
};

} // namespace qttest
