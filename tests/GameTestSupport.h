// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// What the tests of the game in its window share: a fresh folder for the
// state files, the main window started with the stake dialog answered, the
// error boxes collected, and a throw known to lose.
#pragma once

#include "ErrorBoxHook.h"
#include "FileTestSupport.h"
#include "QtTestSupport.h"
#include "Random.h"
#include "Rules.h"
#include "TextConversion.h"
#include "Unit1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QString>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gametest {

// A seed from which a throw at spread 20 shows 560 and loses.
inline constexpr std::uint32_t LosingSeed = 45296789;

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
        qttest::InputBoxAnswerer answering(answer.typed);
        window_ = std::make_unique<Tchis>();
        stakeAsked_ += answering.Asked();
        window_->show();
        return *window_;
    }

    // The files a new game folder starts with: takings 0, spread 20.
    static void PutStartingFiles() {
        filetest::Put("data.dm", "0");
        filetest::Put("via.pb", "20");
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
        w.activateWindow();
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

} // namespace gametest
