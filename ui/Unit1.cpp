// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "Unit1.h"

#include "Exceptions.h"
#include "InputBox.h"
#include "IntText.h"
#include "Random.h"
#include "Rules.h"
#include "StateFiles.h"
#include "Tambrel.xpm"
#include "TextConversion.h"
#include "TextFile.h"

#include <QFont>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariant>

Tchis* chis = nullptr;

// The generator is seeded once, when this module is initialised, before the
// program creates its window.
[[maybe_unused]] static const bool GeneratorSeeded = (Randomize(), true);

namespace {

// The form file keeps each control's designed face in its designFont
// property and the face's character height in pixels in characterHeight (the
// format holds point sizes only). The faces are put on the controls after
// start-up, which asks for the stake, so that the stake dialog does not wait
// for the display faces to load; the window is not shown before that.
void ApplyDesignFont(QWidget* widget) {
    const QVariant design = widget->property("designFont");
    const QVariant height = widget->property("characterHeight");
    if (!design.isValid() && !height.isValid())
        return;
    QFont font = design.isValid() ? design.value<QFont>() : widget->font();
    if (height.isValid())
        font.setPixelSize(height.toInt());
    widget->setFont(font);
}

// The payout board's rows stand 26 pixels apart, so that all eight fit the
// 209 pixels of a column even in a stand-in face that spaces its lines wider
// than the designed one.
constexpr int BoardLinePitch = 26;
constexpr int BoardMargin = 1;

void SetBoardLines(QTextEdit* column) {
    QTextDocument* document = column->document();
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(BoardMargin);
    QTextBlockFormat pitch;
    pitch.setLineHeight(BoardLinePitch, QTextBlockFormat::FixedHeight);
    QTextCursor all(document);
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(pitch);
    document->setUndoRedoEnabled(true);
}

// The layout's edit boxes leave one pixel between their border and their
// text, where a QLineEdit leaves two; the reel's number needs that pixel.
void SetEditInset(QLineEdit* edit) {
    edit->setTextMargins(-1, 0, -1, 0);
}

} // namespace

Tchis::Tchis(OnCreate onCreate, QWidget* parent) : TForm(parent) {
    setupUi(this);
    // The icon is read from the picture compiled in, which needs no image
    // plugin: a file or resource would have Qt load every image plugin there
    // is (an SVG one among them, where installed) to find one that reads it.
    setWindowIcon(QIcon(QPixmap(Tambrel_xpm)));
    SetBoardLines(Memo1);
    SetBoardLines(Memo2);
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4})
        SetEditInset(edit);
    move(369, 286); // the outer top-left corner; the form file gives only the size
    Button1->setFocus();

    ConnectHandler(Button1, &QPushButton::clicked, &Tchis::Button1Click);
    ConnectHandler(Button2, &QPushButton::clicked, &Tchis::Button2Click);
    if (onCreate == OnCreate::Run)
        RunHandler(&Tchis::FormCreate);

    ApplyDesignFont(this);
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        ApplyDesignFont(control);
}

// Start-up: the reel, the takings and the spread from their files, then the
// stake. A failing step ends it there; what is not set yet keeps its design
// text.
void Tchis::FormCreate() {
    Edit1->setText("777");

    const std::string takings = ReadStateText(DataFileName);
    Edit2->setText(BytesToField(takings));
    takingsBase_ = takings;
    Takings = StrToInt(takings);

    std::string spread;
    try {
        spread = ReadStateText(SpreadFileName);
    } catch (const EInOutError& e) {
        spreadReadError_ = e.ErrorCode; // for the exit; the box shows it now
        throw;
    }
    spreadFileRead_ = true;
    Spread = StrToInt(spread);
    Edit4->setText(BytesToField(IntToStr(Spread)));

    const std::string answer =
        InputBox("Добро пожаловать!", "Введите вашу сумму в руб.(max 250)", "100");
    StakeToCoins(answer);
    Edit3->setText(BytesToField(IntToStr(Coins)));
}

// A throw. The takings and the coins are read back from their fields, so the
// fields are what each throw starts from; the spread field takes the spread
// in force before the throw.
void Tchis::Button1Click() {
    Edit4->setText(BytesToField(IntToStr(Spread)));
    Takings = StrToInt(FieldToBytes(Edit2->text()));
    Coins = StrToInt(FieldToBytes(Edit3->text()));

    const SpinResult result = Spin();

    Edit1->setText(BytesToField(IntToStr(ShownNumber)));
    Label1->setText(Utf8ToQString(result.Message));
    Edit3->setText(BytesToField(IntToStr(Coins)));
    Edit2->setText(BytesToField(IntToStr(Takings)));
    if (result.Ended)
        Button1->setEnabled(false);
}

// Exit: both fields to their files, then the window closes and the program
// ends. A failed step shows its box and leaves the window open; pressing
// again repeats all.
// - The takings always go through the merge, which adds this run's takings
//   to what the file holds now, creates a file that is missing, and leaves a
//   file it cannot read, or one that holds no integer text when this run has
//   nothing to add.
// - The spread is written when start-up read its file. Otherwise this run's
//   spread counted from the design text, and writing it would lose the
//   machine's: a file that start-up met but could not read is left as it is,
//   with the box of what start-up met; one it did not reach or did not find
//   is created where no file stands, and left to the game that saved it
//   since where one does.
void Tchis::Button2Click() {
    const std::string takings = FieldToBytes(Edit2->text());
    WriteTakingsText(DataFileName, takingsBase_, takings);
    takingsBase_ = takings;

    const std::string spread = FieldToBytes(Edit4->text());
    if (spreadFileRead_)
        WriteStateText(SpreadFileName, spread);
    else if (spreadReadError_ != 0 &&
             spreadReadError_ != static_cast<int>(InOutCode::FileNotFound) &&
             StateFileExists(SpreadFileName))
        RaiseInOutError(spreadReadError_);
    else
        CreateStateText(SpreadFileName, spread);
    close();
}
