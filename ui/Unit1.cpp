// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "Unit1.h"

#include "Exceptions.h"
#include "Fonts.h"
#include "InputBox.h"
#include "IntText.h"
#include "Random.h"
#include "Rules.h"
#include "StateFiles.h"
#include "Tambrel.xpm"
#include "TextConversion.h"
#include "Titles.h"

#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QIcon>
#include <QLineEdit>
#include <QMargins>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariant>

#include <algorithm>
#include <functional>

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

// The texts each control must show whole, whatever fonts are installed: the
// board's rows, the reel's three-digit numbers, two-digit coin counts, the
// buttons' captions. Longer texts (a reel number from a negative spread, a
// coin count of three digits) show their start, as the design has them.
QStringList Repeated(int times) {
    QStringList texts;
    for (char digit = '0'; digit <= '9'; ++digit)
        texts << QString(times, QLatin1Char(digit));
    return texts;
}

bool FitsWidth(const QFont& font, const QStringList& texts, qreal room) {
    const QFontMetricsF metrics(font);
    return std::all_of(texts.begin(), texts.end(), [&](const QString& text) {
        return metrics.horizontalAdvance(text) <= room;
    });
}

void FitFont(QWidget* control, const std::function<bool(const QFont&)>& fits) {
    const QFont fitting = FittingFont(control->font(), fits);
    if (fitting != control->font())
        control->setFont(fitting);
}

// `shown` is the width of the column that shows: all of it, or up to where
// another control lies on top of it.
void FitColumn(QTextEdit* column, int shown) {
    const QStringList rows = column->toPlainText().split(u'\n');
    const qreal room = shown - column->frameWidth() - 2 * BoardMargin;
    // The rows stand a fixed pitch apart, whatever the face's line spacing.
    FitFont(column, [&](const QFont& font) { return FitsWidth(font, rows, room); });
}

// A QLineEdit leaves two pixels beside its text, within its frame and text
// margins.
void FitEdit(QLineEdit* edit, const QStringList& texts) {
    const int frame =
        edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    const QMargins margins = edit->textMargins();
    const qreal room = edit->width() - 2 * frame - margins.left() - margins.right() - 2 * 2;
    const qreal height = edit->height() - 2 * frame;
    FitFont(edit, [&](const QFont& font) {
        return FitsWidth(font, texts, room) && QFontMetricsF(font).height() <= height;
    });
}

// A button's caption keeps four pixels on either side, and two above and
// below, for its bevel.
void FitButton(QPushButton* button) {
    FitFont(button, [&](const QFont& font) {
        return FitsWidth(font, {button->text()}, button->width() - 8) &&
               QFontMetricsF(font).height() <= button->height() - 4;
    });
}

// What a screen reader says after a throw, whatever has the focus: the status
// line, the reel and the coins by their names, and at the end of play that
// the throw button no longer works.
QString ThrowAnnouncement(const Tchis& form, bool ended) {
    QString text = form.Label1->text() + ' ' + form.Edit1->accessibleName() + ' ' +
                   form.Edit1->text() + QStringLiteral(", ") + form.Edit3->accessibleName() + ' ' +
                   form.Edit3->text();
    if (ended)
        text += QStringLiteral(" Кнопка ") + form.Button1->text() + QStringLiteral(" недоступна.");
    return text;
}

// What a screen reader says once the window opens: the status line and the
// coins the stake bought, by their name. The reel still shows its design
// number, and is left out.
QString OpeningAnnouncement(const Tchis& form) {
    return form.Label1->text() + ' ' + form.Edit3->accessibleName() + ' ' + form.Edit3->text();
}

} // namespace

Tchis::Tchis(OnCreate onCreate, QWidget* parent) : TForm(parent) {
    setupUi(this);
    setWindowTitle(QString::fromUtf8(WindowTitle));
    // The icon is read from the picture compiled in, which needs no image
    // plugin: a file or resource would have Qt load every image plugin there
    // is (an SVG one among them, where installed) to find one that reads it.
    setWindowIcon(QIcon(QPixmap(Tambrel_xpm)));
    SetBoardLines(Memo1);
    SetBoardLines(Memo2);
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4})
        SetEditInset(edit);
    PlaceOnScreen({369, 286}); // the outer top-left corner; the form file gives only the size
    Button1->setFocus();

    ConnectHandler(Button1, &QPushButton::clicked, &Tchis::Button1Click);
    ConnectHandler(Button2, &QPushButton::clicked, &Tchis::Button2Click);
    if (onCreate == OnCreate::Run)
        RunHandler(&Tchis::FormCreate);

    ApplyDesignFont(this);
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        ApplyDesignFont(control);
    FitColumn(Memo1, Memo2->x() - Memo1->x()); // the multiplier column lies on top
    FitColumn(Memo2, Memo2->width() - Memo2->frameWidth());
    FitEdit(Edit1, Repeated(3));
    FitEdit(Edit3, Repeated(2));
    FitButton(Button1);
    FitButton(Button2);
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

    const std::string answer = InputBox(StakeTitle, StakePrompt, "100");
    StakeToCoins(answer);
    Edit3->setText(BytesToField(IntToStr(Coins)));
}

// A throw. The takings and the coins are read back from their fields, so the
// fields are what each throw starts from; the spread field takes the spread
// in force before the throw. Once the fields hold the outcome, the status
// line announces it to screen readers; at the end of play the focus then
// moves to the exit button.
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

    Label1->Announce(ThrowAnnouncement(*this, result.Ended));
    // At the end of play the exit is the one thing left to do: the focus goes
    // there once the outcome is announced, so that a screen reader says the
    // outcome first and then the button.
    if (result.Ended)
        Button2->setFocus(Qt::OtherFocusReason);
}

// The first time the window is active after it is shown, the status line
// announces what the stake bought. Announced earlier, before the window is
// active, a screen reader would still be reading the window.
void Tchis::changeEvent(QEvent* event) {
    TForm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !openingAnnounced_ && isVisible() &&
        isActiveWindow()) {
        openingAnnounced_ = true;
        Label1->Announce(OpeningAnnouncement(*this));
    }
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
    // The base moves as soon as the file holds the takings, even when the
    // save still fails after that.
    WriteTakingsText(DataFileName, takingsBase_, takings,
                     [this, &takings] { takingsBase_ = takings; });

    const std::string spread = FieldToBytes(Edit4->text());
    if (spreadFileRead_)
        WriteStateText(SpreadFileName, spread);
    else if (spreadReadError_ != 0 && !IsFileNotFound(spreadReadError_) &&
             StateFileExists(SpreadFileName))
        RaiseStateFileError(spreadReadError_);
    else
        CreateStateText(SpreadFileName, spread);
    close();
}
