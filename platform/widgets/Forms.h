// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Forms: the program's top-level windows, laid out in pixels.
#pragma once

#include "EventBoundary.h"

#include <QMetaObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <optional>

#include <type_traits>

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

    // Puts the window's outer top-left corner at `place`, or as near to it as
    // keeps the whole window on its screen's available area (KeptOnScreen).
    // Until the window manager's frame is known, the window's own size stands
    // for its outer size; once the frame is known, the window is placed again.
    void PlaceOnScreen(QPoint place);

protected:
    // The form's handlers run inside the event boundary: a failure a handler
    // throws ends it there (what it changed before stays changed), is shown
    // in the error box, and the program goes on (HandleEvent). A handler is a
    // member function of the form's own class (Form, derived from TForm)
    // taking no arguments.

    // Runs the handler now, inside the boundary: the way to run the creation
    // handler.
    template <class Form> void RunHandler(void (Form::*handler)());

    // Connects a control's signal to the handler, which then runs inside the
    // boundary each time the signal comes. The signal's arguments are not
    // passed on.
    template <class Control, class Signal, class Form>
    QMetaObject::Connection ConnectHandler(const Control* control, Signal signal,
                                           void (Form::*handler)());

    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ScheduleRestore();
    void RestoreSize();
    void PlaceAgainOnceFramed();
    void MoveNear(QPoint place);

    bool autoSize_ = false;
    QTimer restoreTimer_;
    std::optional<QPoint> place_; // until the window is framed
    // The size the window system last reported for the window, which may
    // differ from the size the window last asked for, and the window whose
    // reports are heard.
    std::optional<QSize> reported_;
    QPointer<QWindow> watchedWindow_;
};

template <class Form> void TForm::RunHandler(void (Form::*handler)()) {
    static_assert(std::is_base_of_v<TForm, Form>, "a handler of the form's own class");
    Form* const form = static_cast<Form*>(this);
    HandleEvent([form, handler] { (form->*handler)(); });
}

template <class Control, class Signal, class Form>
QMetaObject::Connection TForm::ConnectHandler(const Control* control, Signal signal,
                                              void (Form::*handler)()) {
    return connect(control, signal, this, [this, handler] { RunHandler(handler); });
}
