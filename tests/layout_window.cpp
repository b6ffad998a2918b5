// Shows the main window with its design texts, for the tests that need a
// real window: each click of a button is reported on standard output.
// With --grab FILE it paints the window into FILE (PNG) and ends instead.
#include "Forms.h"
#include "Unit1.h"

#include <QApplication>
#include <QPixmap>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    InitializeForms();
    Tchis form(Tchis::OnCreate::Skip);
    QObject::connect(form.Button1, &QPushButton::clicked, [] {
        std::puts("Button1 clicked");
        std::fflush(stdout);
    });
    QObject::connect(form.Button2, &QPushButton::clicked, [] {
        std::puts("Button2 clicked");
        std::fflush(stdout);
    });
    form.show();
    if (argc == 3 && std::strcmp(argv[1], "--grab") == 0) {
        const QString file = QString::fromLocal8Bit(argv[2]);
        QTimer::singleShot(
            0, &form, [&form, file] { QApplication::exit(form.grab().save(file, "PNG") ? 0 : 1); });
    } else {
        std::puts("shown");
        std::fflush(stdout);
    }
    return QApplication::exec();
}
