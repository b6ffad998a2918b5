// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "WindowPlacement.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLayout>
#include <QScreen>
#include <QSpacerItem>

#include <algorithm>

QPoint KeptOnScreen(const QRect& frame, const QRect& area) {
    const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    return {x, y};
}

int TitleBarWidth(const QString& title) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    if (font.pointSizeF() > 0 && font.pointSizeF() < 10)
        font.setPointSizeF(10);
    const QFontMetrics metrics(font);
    // The icon and the three title bar buttons, each about as wide as the
    // title bar is high: window managers that ignore a dialog's wish for no
    // minimise and maximise buttons (openbox) draw them all. And the margins
    // between them.
    const int button = metrics.height() + 8;
    return metrics.horizontalAdvance(title) + 4 * button + 16;
}

void PrepareDialog(QDialog& dialog) {
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (QLayout* layout = dialog.layout()) {
        const QMargins margins = layout->contentsMargins();
        const int room = TitleBarWidth(dialog.windowTitle()) - margins.left() - margins.right();
        auto* spacer = new QSpacerItem(room, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
        // A row of its own, across the whole width of a grid.
        if (auto* grid = qobject_cast<QGridLayout*>(layout))
            grid->addItem(spacer, grid->rowCount(), 0, 1, grid->columnCount());
        else
            layout->addItem(spacer);
    }
}

void CentreOnScreen(QWidget& window) {
    if (const QScreen* screen = window.screen()) {
        const QRect area = screen->availableGeometry();
        QRect frame = window.frameGeometry();
        frame.moveTopLeft({area.x() + (area.width() - frame.width()) / 2,
                           area.y() + (area.height() - frame.height()) / 2});
        window.move(KeptOnScreen(frame, area));
    }
}
