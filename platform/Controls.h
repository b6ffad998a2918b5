// Controls whose behaviour the Qt widgets do not have of their own.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QString>

// A caption painted on an opaque background of the palette's Window colour.
// With autoSize on (the default) the label takes the size of its text while
// keeping its top-left corner, whenever its text or font changes. A new text
// is announced to assistive technology; the accessible name stays the text.
class TLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)

public:
    explicit TLabel(QWidget* parent = nullptr);

    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on);

    // Hides QLabel::setText so that every caption set through a TLabel is
    // measured and announced.
    void setText(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void FitToText();

    bool autoSize_ = true;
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
