// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "ApplicationTitle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QStringList>

QString ApplicationTitle(const QString& programPath) {
    const QString name = programPath.mid(programPath.lastIndexOf(QLatin1Char('/')) + 1);
    qsizetype start = 0;
    while (start < name.size() && name[start] == QLatin1Char('.'))
        ++start;
    const qsizetype dot = name.indexOf(QLatin1Char('.'), start);
    const QString title = name.mid(start, dot < 0 ? -1 : dot - start);
    // The first character stays as it is (a lone low surrogate that toLower
    // meets when the first one is outside the BMP stays as it is too).
    return title.left(1) + title.mid(1).toLower();
}

void InitApplicationTitle() {
    QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty() && !QCoreApplication::arguments().isEmpty())
        program = QCoreApplication::arguments().constFirst();
    QCoreApplication::setApplicationName(ApplicationTitle(program));
}

void InitApplicationDesktop(const char* desktopFileName, const char* const iconXpm[]) {
    QGuiApplication::setDesktopFileName(QString::fromUtf8(desktopFileName));
    QApplication::setWindowIcon(QIcon(QPixmap(iconXpm)));
}
