// The main window: the slot machine's one form, its controls and handlers.
#pragma once

#include "Forms.h"
#include "ui_Unit1.h"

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

private:
    // Whether start-up read each state file. Exit writes over an existing
    // state file only when start-up read it, so that a file it could not read
    // (locked, not permitted, a folder) keeps the machine's numbers.
    bool dataFileRead_ = false;
    bool spreadFileRead_ = false;
};

// The main window, while the program runs.
extern Tchis* chis;
