#include "Unit1.h"

#include <QFont>
#include <QLineEdit>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariant>

Tchis* chis = nullptr;

namespace {

// The form file holds point sizes only; the layout's fonts are character
// heights in pixels, kept in the characterHeight property of the form and of
// each control that has a font of its own.
void ApplyCharacterHeight(QWidget* widget) {
    const QVariant height = widget->property("characterHeight");
    if (!height.isValid())
        return;
    QFont font = widget->font();
    font.setPixelSize(height.toInt());
    widget->setFont(font);
}

// The payout board's line pitch: its eight rows fill the 209 pixels of a
// column whatever the line spacing of the face that stands in for the
// designed one.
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
    Q_INIT_RESOURCE(Unit1);
    setupUi(this);
    ApplyCharacterHeight(this);
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        ApplyCharacterHeight(control);
    SetBoardLines(Memo1);
    SetBoardLines(Memo2);
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4})
        SetEditInset(edit);
    move(369, 286);
    Button1->setFocus();

    connect(Button1, &QPushButton::clicked, this, &Tchis::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tchis::Button2Click);
    if (onCreate == OnCreate::Run)
        FormCreate();
}

void Tchis::FormCreate() {}

void Tchis::Button1Click() {}

void Tchis::Button2Click() {}
