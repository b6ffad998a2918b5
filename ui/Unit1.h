// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The main window: the slot machine's one form, its controls and handlers.
#pragma once

#include "Forms.h"
#include "ui_Unit1.h"

#include <string>

// The form chis. Its controls (Label1 ... Label4, Panel1, Memo1, Memo2,
// Button1, Button2, Edit1 ... Edit4) are public members, laid out by
// Unit1.ui.
class Tchis : public TForm, public Ui::Tchis {
    Q_OBJECT

public:
    // Whether the constructor runs FormCreate. Skip leaves the
    // window with its design texts.
    enum class OnCreate { Run, Skip };

    explicit Tchis(OnCreate onCreate = OnCreate::Run, QWidget* parent = nullptr);

    void FormCreate();
    void Button1Click();
    void Button2Click();

protected:
    void changeEvent(QEvent* event) override;

private:
    // Whether the status line has announced the window's opening.
    bool openingAnnounced_ = false;
    // The takings text that Edit2 counts on from, for the exit to add this
    // run's takings to what other games saved meanwhile: what start-up read
    // from "data.dm" once Edit2 holds it, else Edit2's design text "0"; once
    // an exit has put its takings in the file, the text it wrote.
    std::string takingsBase_ = "0";
    // Whether start-up read "via.pb"; else the code of the failure it met
    // reading it, or 0 when it stopped before.
    bool spreadFileRead_ = false;
    int spreadReadError_ = 0;
};

// The main window, while the program runs.
extern Tchis* chis;
