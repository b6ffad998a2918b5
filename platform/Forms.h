// Forms: the program's top-level windows.
#pragma once

#include <QSize>
#include <QTimer>
#include <QWidget>

// Prepares the application for its forms: the classic three-dimensional look
// of the controls and the substitutes for font families that are not
// installed (Fonts.h). Call once, after the QApplication exists and before the
// first widget is created.
void InitializeForms();

// A top-level window laid out in pixels. With autoSize on, the client area is
// kept at the extent of the visible controls: any other size asked of the
// window, by the program, by dragging its border or by maximising it, ends at
// that size again.
class TForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)

public:
    explicit TForm(QWidget* parent = nullptr);

    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on);

    // The bottom-right extent of the visible child controls, measured from the
    // client area's top-left corner.
    QSize ControlsExtent() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ScheduleRestore();
    void RestoreSize();

    bool autoSize_ = false;
    QTimer restoreTimer_;
};
