// The program's entry: the application object, the main window, the message
// loop.
#include "Forms.h"
#include "Unit1.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    InitializeForms();

    auto form = std::make_unique<Tchis>();
    chis = form.get();
    form->show();
    const int exitCode = QApplication::exec();
    chis = nullptr;
    return exitCode;
}
