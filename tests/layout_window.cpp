// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Shows the main window with its design texts, for the tests that need a
// real window. It reports on standard output, one line each: "shown", every
// click of a button ("Button1 clicked"), every size the window takes
// ("size 305x345") and every maximised state ("maximized").
#include "Forms.h"
#include "Unit1.h"

#include <QApplication>
#include <QEvent>
#include <QResizeEvent>

#include <cstdio>

namespace {

void Report(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}

class SizeReporter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            const QSize size = static_cast<QResizeEvent*>(event)->size();
            std::printf("size %dx%d\n", size.width(), size.height());
            std::fflush(stdout);
        } else if (event->type() == QEvent::WindowStateChange) {
            if (static_cast<QWidget*>(watched)->windowState() & Qt::WindowMaximized)
                Report("maximized");
        }
        return false;
    }
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    InitializeForms();
    Tchis form(Tchis::OnCreate::Skip);
    QObject::connect(form.Button1, &QPushButton::clicked, [] { Report("Button1 clicked"); });
    QObject::connect(form.Button2, &QPushButton::clicked, [] { Report("Button2 clicked"); });
    SizeReporter reporter;
    form.installEventFilter(&reporter);
    form.show();
    Report("shown");
    return QApplication::exec();
}
