// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Controls whose behaviour the Qt widgets do not have of their own.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QString>

#include <optional>

// A caption painted on an opaque background of the palette's Window colour.
// With autoSize on (the default) the label takes the size of its text while
// keeping its top-left corner, whenever its text or font changes. Without an
// accessible name of its own, a label is read as its text.
//
// A label that announces (announces on; the status line) is a notification
// to assistive technology: each Announce makes a screen reader speak the text
// given, whatever has the focus, and names the label by it. Screen readers
// do not speak a plain label's new caption.
class TLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)
    Q_PROPERTY(bool announces READ announces WRITE setAnnounces)

public:
    explicit TLabel(QWidget* parent = nullptr);

    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on);

    bool announces() const { return announces_; }
    void setAnnounces(bool on) { announces_ = on; }

    // Hides QLabel::setText so that every caption set through a TLabel is
    // measured.
    void setText(const QString& text);

    // Has a screen reader speak the text once, even when it repeats the last
    // one, if the label announces; the caption stays as it is.
    void Announce(const QString& text);
    // The text of the latest Announce; empty before the first.
    const QString& Announcement() const { return announcement_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void FitToText();

    bool autoSize_ = true;
    bool announces_ = false;
    QString announcement_;
};

// A sunken three-dimensional border with a one-pixel raised bevel inside it,
// filled with the palette's Window colour, its caption centred.
class TPanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)

public:
    explicit TPanel(QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};

// A one-line edit box that shows its text from the start: setting the text
// puts the cursor at 0, so that a text longer than the box shows its first
// characters (QLineEdit leaves the cursor at the end and scrolls to it).
class TEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TEdit(QWidget* parent = nullptr);

    // Hides QLineEdit::setText, so that every text set through a TEdit
    // shows from its start.
    void setText(const QString& text);

    // A TEdit that is hidden lays out no text, as one that echoes nothing:
    // a hidden field may hold a text of a megabyte, which QLineEdit would
    // shape as a whole at every change of its text or font. It keeps the
    // text all the same, and shows it again once it is shown.
    void setVisible(bool visible) override;

private:
    // While hidden: the echo mode to show the text with again.
    std::optional<EchoMode> shownEchoMode_;
};

// A push button that, disabled while it holds its window's focus, leaves the
// focus with the window itself, no control focused, where Qt would hand it on
// to the next control (an edit box there would select its whole text).
//
// It acts only on keys pressed while it has the focus: the repeats and the
// release of a key pressed before it got the focus (Return held through the
// click that handed the focus on to it) do nothing. A default button would
// otherwise click on the next repeat of that key.
class TButton : public QPushButton {
    Q_OBJECT

public:
    explicit TButton(QWidget* parent = nullptr);

    // Hides QWidget::setEnabled, so that disabling a TButton through it keeps
    // the focus off the other controls.
    void setEnabled(bool on);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // The keys pressed since the button got the focus and not yet released.
    QSet<int> keysDown_;
};
