// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "Accessibility.h"

#include "Controls.h"
#include "Forms.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QList>
#include <QRect>
#include <QString>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <vector>

namespace {

// ---- Pieces of a text --------------------------------------------------

// The offsets where a text falls into pieces of one kind (characters, words
// and the gaps between them, sentences, lines), from 0 to the text's length
// and strictly rising. Qt's boundary finder is stepped forward only, to the
// end it reports, so that no question about the text can run for ever.
std::vector<int> PieceBounds(const QString& text, QAccessible::TextBoundaryType kind) {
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
    default: // a line edit holds one line and one paragraph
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
QString PieceOf(const QString& text, QAccessible::TextBoundaryType kind, int offset, Piece which,
                int* startOffset, int* endOffset) {
    const int length = static_cast<int>(text.size());
    if (offset < 0 || offset > length)
        offset = length; // -1 asks about the end, as AT-SPI does
    const std::vector<int> bounds = PieceBounds(text, kind);
    const int pieces = static_cast<int>(bounds.size()) - 1;
    // The piece holding the offset; at the end of the text there is none for
    // characters and words (the empty piece after the last), and the last
    // line or sentence for the others, which hold the caret at their end.
    int index =
        static_cast<int>(std::upper_bound(bounds.begin(), bounds.end(), offset) - bounds.begin()) -
        1;
    const bool endBelongsToLast =
        kind != QAccessible::CharBoundary && kind != QAccessible::WordBoundary;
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

// ---- Edit boxes ---------------------------------------------------------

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
        return PieceOf(Shown(), type, offset, Piece::Before, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override {
        return PieceOf(Shown(), type, offset, Piece::At, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override {
        return PieceOf(Shown(), type, offset, Piece::After, startOffset, endOffset);
    }

    // The box on the screen, from where the caret stands now and the widths
    // of the text before the character and before the caret.
    QRect characterRect(int offset) const override {
        const QString shown = Shown();
        if (offset < 0 || offset >= shown.size())
            return {};
        const QLineEdit* edit = Edit();
        const QRect caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QFontMetrics metrics(edit->font());
        const int x = caret.x() + metrics.horizontalAdvance(shown.left(offset)) -
                      metrics.horizontalAdvance(shown.left(edit->cursorPosition()));
        QRect box(x, caret.y(), metrics.horizontalAdvance(shown.mid(offset, 1)), metrics.height());
        box.moveTopLeft(edit->mapToGlobal(box.topLeft()));
        return box;
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = Edit()->mapFromGlobal(point);
        if (!Edit()->rect().contains(local))
            return -1;
        return Edit()->cursorPositionAt(local);
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        Edit()->setCursorPosition(Clamp(endIndex));
        Edit()->setCursorPosition(Clamp(startIndex));
    }

    // One run without attributes over the whole text: a run that ends where
    // it starts would have a screen reader cut the line there.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        const int length = characterCount();
        if (offset < 0 || offset > length) {
            *startOffset = *endOffset = -1;
            return {};
        }
        *startOffset = 0;
        *endOffset = length;
        return {};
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
