// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The cost of one throw as the player sees it: the click handler and the
// repaint of the window's fields, on the offscreen platform.
#include "ApplicationSetup.h"
#include "InputBox.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<Tchis> StartGame() {
    QTimer answering; // takes the default stake in the dialog
    answering.setInterval(0);
    QObject::connect(&answering, &QTimer::timeout, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            if (auto* ok = dialog->findChild<QPushButton*>(InputBoxOkName))
                ok->click();
    });
    answering.start();
    auto window = std::make_unique<Tchis>();
    window->show();
    return window;
}

void BM_ThrowAndRepaint(benchmark::State& state) {
    auto window = StartGame();
    for (auto _ : state) {
        window->Button1->click();
        window->repaint();
        if (!window->Button1->isEnabled()) {
            state.PauseTiming();
            window->Edit3->setText("1000000");
            window->Button1->setEnabled(true);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_ThrowAndRepaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeForms();
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    for (const auto& [name, text] : {std::pair{"data.dm", "0"}, std::pair{"via.pb", "20"}}) {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
            return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
