// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "Accessibility.h"

#include "Controls.h"
#include "Forms.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QScrollBar>
#include <QSizeF>
#include <QString>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// ---- Pieces of a text --------------------------------------------------

// Where the lines and the paragraphs of a text begin, its start aside, in
// rising order. A line edit's text is one line and one paragraph.
struct TextBreaks {
    std::vector<int> Lines;
    std::vector<int> Paragraphs;
};

// The offsets where a text falls into pieces of one kind (characters, words
// and the gaps between them, sentences, lines, paragraphs), from 0 to the
// text's length and strictly rising. Qt's boundary finder is stepped forward
// only, to the end it reports, so that no question about the text can run
// for ever.
std::vector<int> PieceBounds(const QString& text, const TextBreaks& breaks,
                             QAccessible::TextBoundaryType kind) {
    const int length = static_cast<int>(text.size());
    std::vector<int> bounds{0};
    if (length == 0)
        return bounds;
    const bool wordsOnly = kind == QAccessible::WordBoundary;
    QTextBoundaryFinder::BoundaryType type = QTextBoundaryFinder::Grapheme;
    switch (kind) {
    case QAccessible::CharBoundary:
        type = QTextBoundaryFinder::Grapheme;
        break;
    case QAccessible::WordBoundary:
        type = QTextBoundaryFinder::Word;
        break;
    case QAccessible::SentenceBoundary:
        type = QTextBoundaryFinder::Sentence;
        break;
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
        for (const int start : kind == QAccessible::LineBoundary ? breaks.Lines : breaks.Paragraphs)
            if (start > bounds.back() && start < length)
                bounds.push_back(start);
        bounds.push_back(length);
        return bounds;
    default: // the whole text
        bounds.push_back(length);
        return bounds;
    }
    QTextBoundaryFinder finder(type, text);
    for (qsizetype at = finder.toNextBoundary(); at > bounds.back() && at < length;
         at = finder.toNextBoundary()) {
        // Between two words lies a piece of its own; a boundary inside a run
        // of punctuation or blanks starts no new one.
        constexpr auto Item = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
        if (!wordsOnly || (finder.boundaryReasons() & Item))
            bounds.push_back(static_cast<int>(at));
    }
    bounds.push_back(length);
    return bounds;
}

// Which neighbour of the piece at an offset a question asks for.
enum class Piece { Before, At, After };

// The answer to a text question: the piece's text and its offsets. Past
// either end, and for no piece, an empty text with both offsets at the
// nearest end.
QString PieceOf(const QString& text, const TextBreaks& breaks, QAccessible::TextBoundaryType kind,
                int offset, Piece which, int* startOffset, int* endOffset) {
    const int length = static_cast<int>(text.size());
    if (offset < 0 || offset > length)
        offset = length; // -1 asks about the end, as AT-SPI does
    const std::vector<int> bounds = PieceBounds(text, breaks, kind);
    const int pieces = static_cast<int>(bounds.size()) - 1;
    // The piece holding the offset; at the end of the text there is none for
    // characters and words (the empty piece after the last), and the last
    // line or sentence for the others, which hold the caret at their end,
    // unless an empty line begins there (after a final line break).
    int index =
        static_cast<int>(std::upper_bound(bounds.begin(), bounds.end(), offset) - bounds.begin()) -
        1;
    const std::vector<int>* starts = kind == QAccessible::LineBoundary        ? &breaks.Lines
                                     : kind == QAccessible::ParagraphBoundary ? &breaks.Paragraphs
                                                                              : nullptr;
    const bool emptyLast = starts && !starts->empty() && starts->back() == length;
    const bool endBelongsToLast =
        kind != QAccessible::CharBoundary && kind != QAccessible::WordBoundary && !emptyLast;
    if (offset == length && pieces > 0 && endBelongsToLast)
        index = pieces - 1;
    if (which == Piece::Before)
        --index;
    else if (which == Piece::After)
        ++index;
    int start = length;
    int end = length;
    if (index >= 0 && index < pieces) {
        start = bounds[static_cast<size_t>(index)];
        end = bounds[static_cast<size_t>(index) + 1];
    } else if (index < 0) {
        start = end = 0;
    }
    if (startOffset)
        *startOffset = start;
    if (endOffset)
        *endOffset = end;
    return text.mid(start, end - start);
}

// One run without attributes over the whole text: a run that ends where it
// starts would have a screen reader cut the line there. Past either end,
// none.
QString OneRun(int length, int offset, int* startOffset, int* endOffset) {
    if (offset < 0 || offset > length) {
        *startOffset = *endOffset = -1;
        return {};
    }
    *startOffset = 0;
    *endOffset = length;
    return {};
}

// ---- Edit boxes ---------------------------------------------------------

// Where a line edit draws its text, found as it finds it when it paints:
// its contents inside the frame, less its text margins and a margin of its
// own; the line of text placed there by the box's alignment, or, when the
// text is wider than that, scrolled as the box scrolls it to keep the caret
// in view; and the text laid out in one line in the box's font. The boxes
// carry no actions beside their text.
class DrawnText {
public:
    explicit DrawnText(const QLineEdit* edit) {
        const QFontMetrics metrics(edit->font());
        layout_.setText(edit->displayText());
        layout_.setFont(edit->font());
        QTextOption option = layout_.textOption();
        option.setTextDirection(edit->layoutDirection());
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout_.setTextOption(option);
        layout_.beginLayout();
        line_ = layout_.createLine();
        layout_.endLayout();

        // QLineEdit's own style option for its frame.
        QStyleOptionFrame frame;
        frame.initFrom(edit);
        frame.rect = edit->contentsRect();
        frame.lineWidth =
            edit->hasFrame()
                ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, edit)
                : 0;
        frame.midLineWidth = 0;
        frame.state |= QStyle::State_Sunken;
        if (edit->isReadOnly())
            frame.state |= QStyle::State_ReadOnly;
        frame.features = QStyleOptionFrame::None;
        const QRect contents = edit->style()
                                   ->subElementRect(QStyle::SE_LineEditContents, &frame, edit)
                                   .marginsRemoved(edit->textMargins());

        const Qt::Alignment alignment =
            QStyle::visualAlignment(edit->layoutDirection(), edit->alignment());
        const int textHeight =
            std::max(metrics.boundingRect(edit->text()).height(), metrics.height());
        int top = contents.y() + (contents.height() - textHeight + 1) / 2;
        if (alignment & Qt::AlignTop)
            top = contents.y() + VerticalMargin;
        else if (alignment & Qt::AlignBottom)
            top = contents.y() + contents.height() - textHeight - VerticalMargin;
        const int left = contents.x() + HorizontalMargin;
        const int room = contents.width() - 2 * HorizontalMargin;

        const int used = qRound(line_.naturalTextWidth()) + 1;
        int scroll = 0;
        if (used > room) {
            // Scrolled: the box reports its caret's place, padded on the left.
            const QRect caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            scroll = left + qRound(line_.cursorToX(edit->cursorPosition())) - CaretPad - caret.x();
        } else if (alignment & Qt::AlignRight) {
            scroll = used - room + 1;
        } else if (alignment & Qt::AlignHCenter) {
            scroll = (used - room) / 2;
        }
        // The line keeps the font's baseline, as the box draws it.
        origin_ = QPoint(left - scroll, top - (qRound(line_.ascent()) - metrics.ascent()));
    }

    // The box of the character at the offset, in the edit box's coordinates:
    // from the caret place before it to the one after it, the line's height.
    QRect CharacterBox(int offset) const {
        const int from = qRound(line_.cursorToX(offset));
        const int to = qRound(line_.cursorToX(offset + 1));
        return {origin_.x() + std::min(from, to), origin_.y(), std::abs(to - from),
                qRound(line_.height())};
    }

private:
    // What QLineEdit leaves between its contents and its text, across, and
    // down when aligned to the top or the bottom; and how far left of the
    // caret it begins the caret's rectangle.
    static constexpr int HorizontalMargin = 2;
    static constexpr int VerticalMargin = 1;
    static constexpr int CaretPad = 5;

    QTextLayout layout_;
    QTextLine line_;
    QPoint origin_;
};

// A one-line edit box, read through QLineEdit's public interface. Its text is
// what the box shows (a password box's bullets, nothing where it echoes
// nothing), its name its accessible name or its buddy label.
class AccessibleLineEdit : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit AccessibleLineEdit(QLineEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        QString value;
        if (t == QAccessible::Value)
            value = Shown();
        if (value.isEmpty())
            value = QAccessibleWidget::text(t);
        if (value.isEmpty() && t == QAccessible::Description)
            value = Edit()->placeholderText();
        return value;
    }

    void setText(QAccessible::Text t, const QString& text) override {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        if (!Edit()->isReadOnly())
            Edit()->setText(text);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (Edit()->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        state.selectableText = true;
        if (Edit()->echoMode() != QLineEdit::Normal)
            state.passwordEdit = true;
        return state;
    }

    // -- QAccessibleTextInterface

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !Edit()->hasSelectedText())
            return;
        *startOffset = Edit()->selectionStart();
        *endOffset = Edit()->selectionEnd();
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            Edit()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex != 0)
            return;
        const int start = Clamp(startOffset);
        Edit()->setSelection(start, Clamp(endOffset) - start);
    }

    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(Clamp(position)); }

    QString text(int startOffset, int endOffset) const override {
        const QString shown = Shown();
        const int start = Clamp(startOffset);
        const int end = endOffset < 0 ? static_cast<int>(shown.size()) : Clamp(endOffset);
        return start < end ? shown.mid(start, end - start) : QString();
    }
    int characterCount() const override { return static_cast<int>(Shown().size()); }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override {
        return PieceOf(Shown(), {}, type, offset, Piece::Before, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override {
        return PieceOf(Shown(), {}, type, offset, Piece::At, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override {
        return PieceOf(Shown(), {}, type, offset, Piece::After, startOffset, endOffset);
    }

    // The box on the screen where the character is drawn; past the last
    // character, none.
    QRect characterRect(int offset) const override {
        const QString shown = Shown();
        if (offset < 0 || offset >= shown.size())
            return {};
        QRect box = DrawnText(Edit()).CharacterBox(offset);
        box.moveTopLeft(Edit()->mapToGlobal(box.topLeft()));
        return box;
    }
    // The character drawn at the point; off the characters, the caret place
    // nearest to it, as a click there would put the caret; outside the box,
    // none.
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = Edit()->mapFromGlobal(point);
        if (!Edit()->rect().contains(local))
            return -1;
        const DrawnText drawn(Edit());
        for (int offset = 0; offset < characterCount(); ++offset) {
            const QRect box = drawn.CharacterBox(offset);
            if (local.x() >= box.left() && local.x() <= box.right())
                return offset;
        }
        return Edit()->cursorPositionAt(local);
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        Edit()->setCursorPosition(Clamp(endIndex));
        Edit()->setCursorPosition(Clamp(startIndex));
    }

    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        return OneRun(characterCount(), offset, startOffset, endOffset);
    }

    // -- QAccessibleEditableTextInterface

    void deleteText(int startOffset, int endOffset) override {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        QLineEdit* edit = Edit();
        if (edit->isReadOnly())
            return;
        const int start = Clamp(startOffset);
        const int end = std::max(start, Clamp(endOffset));
        QString changed = edit->text();
        changed.replace(start, end - start, text);
        edit->setText(changed);
        edit->setCursorPosition(start + static_cast<int>(text.size()));
    }

private:
    QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }
    QString Shown() const { return Edit()->displayText(); }
    int Clamp(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

// ---- Multi-line boxes -------------------------------------------------------

// A multi-line text box (the payout board's columns), read through
// QTextEdit's public interface and its document's layout. Every question is
// answered as the edit boxes answer it, offsets beyond either end taken to
// the nearest end, where Qt's own answer moves a text cursor there and
// prints a warning for each. Its lines are the lines it draws, each with
// the line break after it; its paragraphs end at the line breaks.
class AccessibleTextEdit : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit AccessibleTextEdit(QTextEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return Edit()->toPlainText();
        return QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& text) override {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        if (!Edit()->isReadOnly())
            Edit()->setPlainText(text);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (Edit()->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    // -- QAccessibleTextInterface

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        const QTextCursor cursor = Edit()->textCursor();
        if (selectionIndex != 0 || !cursor.hasSelection())
            return;
        *startOffset = cursor.selectionStart();
        *endOffset = cursor.selectionEnd();
    }
    int selectionCount() const override { return Edit()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = Edit()->textCursor();
        cursor.clearSelection();
        Edit()->setTextCursor(cursor);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = Edit()->textCursor();
        cursor.setPosition(Clamp(startOffset));
        cursor.setPosition(Clamp(endOffset), QTextCursor::KeepAnchor);
        Edit()->setTextCursor(cursor);
    }

    int cursorPosition() const override { return Edit()->textCursor().position(); }
    void setCursorPosition(int position) override {
        QTextCursor cursor = Edit()->textCursor();
        cursor.setPosition(Clamp(position));
        Edit()->setTextCursor(cursor);
    }

    QString text(int startOffset, int endOffset) const override {
        const QString plain = Edit()->toPlainText();
        const int start = Clamp(startOffset);
        const int end = endOffset < 0 ? static_cast<int>(plain.size()) : Clamp(endOffset);
        return start < end ? plain.mid(start, end - start) : QString();
    }
    int characterCount() const override { return Document()->characterCount() - 1; }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override {
        return PieceOf(Edit()->toPlainText(), Breaks(), type, offset, Piece::Before, startOffset,
                       endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override {
        return PieceOf(Edit()->toPlainText(), Breaks(), type, offset, Piece::At, startOffset,
                       endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override {
        return PieceOf(Edit()->toPlainText(), Breaks(), type, offset, Piece::After, startOffset,
                       endOffset);
    }

    // The box on the screen where the character is drawn, from the caret
    // place before it to the one after it on its line (none wide for a line
    // break); past the last character, none.
    QRect characterRect(int offset) const override {
        if (offset < 0 || offset >= characterCount())
            return {};
        const QTextBlock block = Document()->findBlock(offset);
        Document()->documentLayout()->blockBoundingRect(block); // laid out
        const QTextLayout* layout = block.layout();
        const int inBlock = offset - block.position();
        const QTextLine line = layout ? layout->lineForTextPosition(inBlock) : QTextLine();
        if (!line.isValid())
            return {};
        const qreal from = line.cursorToX(inBlock);
        const bool lineBreak = inBlock >= block.length() - 1;
        const qreal to = lineBreak ? from : line.cursorToX(inBlock + 1);
        const QPointF corner = layout->position() + QPointF(std::min(from, to), line.y());
        QRect box = QRectF(corner, QSizeF(std::abs(to - from), line.height())).toRect();
        box.translate(-Scrolled());
        box.moveTopLeft(Edit()->viewport()->mapToGlobal(box.topLeft()));
        return box;
    }
    // The character drawn at the point; off the characters, none.
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = Edit()->viewport()->mapFromGlobal(point);
        if (!Edit()->viewport()->rect().contains(local))
            return -1;
        const int near = Document()->documentLayout()->hitTest(local + Scrolled(), Qt::FuzzyHit);
        for (const int offset : {near, near - 1})
            if (characterRect(offset).contains(point))
                return offset;
        return -1;
    }
    // Scrolls the column so that the text between the offsets shows, as far
    // as it fits; the caret stays where it is.
    void scrollToSubstring(int startIndex, int endIndex) override {
        const QRect first = characterRect(std::min(Clamp(startIndex), characterCount() - 1));
        const QRect last = characterRect(std::max(Clamp(endIndex) - 1, 0));
        if (first.isNull() || last.isNull())
            return;
        const QRect wanted(Edit()->viewport()->mapFromGlobal(first.topLeft()),
                           Edit()->viewport()->mapFromGlobal(last.bottomRight()));
        const QRect shown = Edit()->viewport()->rect();
        QScrollBar* down = Edit()->verticalScrollBar();
        if (wanted.bottom() > shown.bottom())
            down->setValue(down->value() + wanted.bottom() - shown.bottom());
        if (wanted.top() < shown.top())
            down->setValue(down->value() + wanted.top() - shown.top());
    }

    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        return OneRun(characterCount(), offset, startOffset, endOffset);
    }

    // -- QAccessibleEditableTextInterface

    void deleteText(int startOffset, int endOffset) override {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    // The caret stands after the new text.
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        if (Edit()->isReadOnly())
            return;
        const int start = Clamp(startOffset);
        QTextCursor cursor(Document());
        cursor.setPosition(start);
        cursor.setPosition(std::max(start, Clamp(endOffset)), QTextCursor::KeepAnchor);
        cursor.insertText(text);
        Edit()->setTextCursor(cursor);
    }

private:
    QTextEdit* Edit() const { return static_cast<QTextEdit*>(widget()); }
    QTextDocument* Document() const { return Edit()->document(); }
    int Clamp(int offset) const { return std::clamp(offset, 0, characterCount()); }
    // How far the document is scrolled in the viewport.
    QPoint Scrolled() const {
        return {Edit()->horizontalScrollBar()->value(), Edit()->verticalScrollBar()->value()};
    }

    // Where the drawn lines and the paragraphs begin.
    TextBreaks Breaks() const {
        TextBreaks breaks;
        QAbstractTextDocumentLayout* layout = Document()->documentLayout();
        for (QTextBlock block = Document()->begin(); block.isValid(); block = block.next()) {
            if (block.position() > 0)
                breaks.Paragraphs.push_back(block.position());
            layout->blockBoundingRect(block); // laid out
            const QTextLayout* lines = block.layout();
            const int count = lines ? lines->lineCount() : 0;
            if (count == 0 && block.position() > 0)
                breaks.Lines.push_back(block.position());
            for (int i = 0; i < count; ++i) {
                const int start = block.position() + lines->lineAt(i).textStart();
                if (start > 0)
                    breaks.Lines.push_back(start);
            }
        }
        return breaks;
    }
};

// ---- Forms --------------------------------------------------------------

// A top-level form is a frame; its children are its controls that are not
// hidden.
class AccessibleForm : public QAccessibleWidget {
public:
    explicit AccessibleForm(TForm* form)
        : QAccessibleWidget(form, form->isWindow() ? QAccessible::Window : QAccessible::Client) {}

    int childCount() const override { return static_cast<int>(Children().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = Children();
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        return static_cast<int>(Children().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QList<QWidget*> Children() const {
        QList<QWidget*> controls;
        for (QObject* child : widget()->children()) {
            auto* control = qobject_cast<QWidget*>(child);
            if (control && !control->isWindow() && !control->isHidden())
                controls.append(control);
        }
        return controls;
    }
};

// ---- Labels -------------------------------------------------------------

// A label: static text named by its caption; one that announces is a
// notification named by its latest announcement (its caption before the
// first).
class AccessibleLabel : public QAccessibleWidget {
public:
    explicit AccessibleLabel(TLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QAccessible::Role role() const override {
        return Label()->announces() ? QAccessible::Notification : QAccessible::StaticText;
    }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        if (!Label()->accessibleName().isEmpty())
            return Label()->accessibleName();
        if (Label()->announces() && !Label()->Announcement().isEmpty())
            return Label()->Announcement();
        return Label()->text();
    }

private:
    TLabel* Label() const { return static_cast<TLabel*>(widget()); }
};

// ---- Focus ----------------------------------------------------------------

// An edit box that gets the focus by the keyboard selects its whole text.
// While assistive technology listens, it selects it just after the focus is
// announced, not before: a screen reader told of the selection first reads
// the text before it knows the box, and then once more with the box.
class SelectAfterFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::FocusIn || !QAccessible::isActive())
            return false;
        auto* edit = qobject_cast<QLineEdit*>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool selects = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                             reason == Qt::ShortcutFocusReason;
        if (!edit || !selects || edit->hasSelectedText() || !edit->inputMask().isEmpty())
            return false;
        QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(edit, &plain);
        QTimer::singleShot(0, edit, [edit] {
            if (edit->hasFocus())
                edit->selectAll();
        });
        return true;
    }
};

QAccessibleInterface* PlatformInterface(const QString& className, QObject* object) {
    if (className == QLatin1StringView("QLineEdit")) {
        if (auto* edit = qobject_cast<QLineEdit*>(object))
            return new AccessibleLineEdit(edit);
    } else if (className == QLatin1StringView("QTextEdit")) {
        if (auto* edit = qobject_cast<QTextEdit*>(object))
            return new AccessibleTextEdit(edit);
    } else if (className == QLatin1StringView("TForm")) {
        if (auto* form = qobject_cast<TForm*>(object))
            return new AccessibleForm(form);
    } else if (className == QLatin1StringView("TLabel")) {
        if (auto* label = qobject_cast<TLabel*>(object))
            return new AccessibleLabel(label);
    }
    return nullptr;
}

} // namespace

void InstallAccessibleInterfaces() {
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    QAccessible::installFactory(&PlatformInterface);
    QCoreApplication::instance()->installEventFilter(
        new SelectAfterFocus(QCoreApplication::instance()));
}
