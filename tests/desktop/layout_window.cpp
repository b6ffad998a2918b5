// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Shows the main window with its design texts, for the tests that need a
// real window. It reports on standard output, one line each: "shown", every
// click of a button ("Button1 clicked"), every size the window takes
// ("size 305x345") and every maximised state ("maximized").
//
// With the argument "inputbox" it shows the stake dialog instead and reports
// "answered TEXT" when it is answered; with "errorbox" the error box, under
// the title "Tambrel", and "dismissed" when it is dismissed. Either then ends.
#include "ApplicationSetup.h"
#include "EventBoundary.h"
#include "InputBox.h"
#include "Titles.h"
#include "Unit1.h"

#include <QApplication>
#include <QEvent>
#include <QResizeEvent>

#include <cstdio>
#include <cstring>
#include <string>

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
    if (argc > 1 && std::strcmp(argv[1], "inputbox") == 0) {
        const std::string answer = InputBox(StakeTitle, StakePrompt, "100");
        Report(("answered " + answer).c_str());
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "errorbox") == 0) {
        QCoreApplication::setApplicationName(QStringLiteral("Tambrel"));
        ShowErrorBox("File not found");
        Report("dismissed");
        return 0;
    }
    Tchis form(Tchis::OnCreate::Skip);
    QObject::connect(form.Button1, &QPushButton::clicked, [] { Report("Button1 clicked"); });
    QObject::connect(form.Button2, &QPushButton::clicked, [] { Report("Button2 clicked"); });
    SizeReporter reporter;
    form.installEventFilter(&reporter);
    form.show();
    Report("shown");
    return QApplication::exec();
}
