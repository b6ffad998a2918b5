// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "Forms.h"

#include "Accessibility.h"
#include "Fonts.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLayout>
#include <QMoveEvent>
#include <QPalette>
#include <QRect>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleFactory>
#include <QWindow>

#include <algorithm>
#include <array>

namespace {

constexpr Qt::WindowStates SizingStates = Qt::WindowMaximized | Qt::WindowFullScreen;

// The classes a desktop theme may give palettes of their own (Qt's widget
// palettes, QApplication::palette(className)).
constexpr std::array<const char*, 15> ThemedClasses = {
    "QToolButton",      "QAbstractButton", "QCheckBox",
    "QRadioButton",     "QHeaderView",     "QAbstractItemView",
    "QMessageBoxLabel", "QTabBar",         "QLabel",
    "QGroupBox",        "QMenu",           "QMenuBar",
    "QTextEdit",        "QTextControl",    "QLineEdit"};

} // namespace

void InitializeForms() {
    SubstituteFonts();
    InstallAccessibleInterfaces();
    // Sunken client edges, raised buttons: the look the layouts are drawn for.
    if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows")))
        QApplication::setStyle(classic);
    // The layouts fix some colours and leave the rest to the palette; they are
    // drawn for the light one, whatever the desktop's theme.
    const QPalette light = LightPalette();
    QApplication::setPalette(light);
    for (const char* className : ThemedClasses)
        QApplication::setPalette(light, className);
}

QPalette LightPalette() {
    const QColor background(239, 239, 239);
    const QColor mid = background.darker(130);
    const QColor dark = background.darker(150);
    const QColor shadow = dark.darker(135);
    const QColor disabledText(190, 190, 190);
    const QColor highlight(48, 140, 198);
    QColor placeholder(Qt::black);
    placeholder.setAlpha(128);
    QPalette palette(Qt::black, background, background.lighter(150), dark, mid, Qt::black,
                     Qt::white);
    palette.setBrush(QPalette::Midlight, mid.lighter(110));
    palette.setBrush(QPalette::Shadow, shadow);
    palette.setBrush(QPalette::HighlightedText, Qt::white);
    palette.setBrush(QPalette::PlaceholderText, placeholder);
    palette.setBrush(QPalette::Active, QPalette::Highlight, highlight);
    palette.setBrush(QPalette::Inactive, QPalette::Highlight, highlight);
    palette.setBrush(QPalette::Disabled, QPalette::Highlight, QColor(145, 145, 145));
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    // Qt 6.6 added the accent colour, which is the highlight in every group.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Accent, palette.brush(group, QPalette::Highlight));
#endif
    for (const QPalette::ColorRole role :
         {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setBrush(QPalette::Disabled, role, disabledText);
    palette.setBrush(QPalette::Disabled, QPalette::Base, background);
    palette.setBrush(QPalette::Disabled, QPalette::Dark, QColor(209, 209, 209).darker(110));
    palette.setBrush(QPalette::Disabled, QPalette::Shadow, shadow.lighter(150));
    // Every role set, so that none is taken from the desktop's theme.
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            palette.setBrush(g, r, QBrush(palette.brush(g, r)));
        }
    return palette;
}

namespace {

// How long the window system's size changes must have settled before the
// size is put back: it reports a change of state and the geometry that goes
// with it one after the other, and a drag of the border as a stream.
constexpr int SettleMilliseconds = 50;

} // namespace

TForm::TForm(QWidget* parent) : QWidget(parent) {
    restoreTimer_.setSingleShot(true);
    restoreTimer_.setInterval(SettleMilliseconds);
    connect(&restoreTimer_, &QTimer::timeout, this, &TForm::RestoreSize);
}

void TForm::setAutoSize(bool on) {
    autoSize_ = on;
    if (on)
        ScheduleRestore();
}

QSize TForm::ControlsExtent() const {
    QRect extent;
    for (QObject* child : children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (control && !control->isWindow() && control->isVisibleTo(this))
            extent |= control->geometry();
    }
    if (extent.isEmpty())
        return size();
    return {extent.right() + 1, extent.bottom() + 1};
}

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

void TForm::PlaceOnScreen(QPoint place) {
    place_ = place;
    MoveNear(place);
}

void TForm::MoveNear(QPoint place) {
    QRect frame = frameGeometry();
    frame.moveTopLeft(place);
    const QScreen* screen = this->screen();
    move(screen ? KeptOnScreen(frame, screen->availableGeometry()) : place);
}

// The window manager frames the window after it is first shown; the frame's
// margins are known from then on, and the window takes its place again with
// them. Later moves and size changes are the player's or the window
// manager's, and stand.
void TForm::PlaceAgainOnceFramed() {
    if (!place_ || !isVisible() || (windowState() & SizingStates))
        return;
    const QRect frame = frameGeometry();
    const QMargins margins(geometry().left() - frame.left(), geometry().top() - frame.top(),
                           frame.right() - geometry().right(),
                           frame.bottom() - geometry().bottom());
    if (margins.isNull())
        return;
    const QPoint place = *place_;
    place_.reset();
    MoveNear(place);
}

void TForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    PlaceAgainOnceFramed();
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (QWindow* window = windowHandle(); window && window != watchedWindow_) {
        window->installEventFilter(this);
        watchedWindow_ = window;
    }
    PlaceAgainOnceFramed();
}

void TForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceAgainOnceFramed();
    if (autoSize_ && event->size() != ControlsExtent())
        ScheduleRestore();
}

void TForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (autoSize_ && event->type() == QEvent::WindowStateChange && (windowState() & SizingStates))
        ScheduleRestore();
}

// Every further change starts the wait anew, so that the size is put back
// from the window's latest state, not from one the window system has already
// left.
void TForm::ScheduleRestore() {
    restoreTimer_.start();
}

void TForm::RestoreSize() {
    if (!autoSize_)
        return;
    if (windowState() & SizingStates) {
        // The window system gives the window back its place and size; should
        // the size still differ then, resizeEvent comes here again.
        setWindowState(windowState() & ~SizingStates);
        return;
    }
    const QSize extent = ControlsExtent();
    if (size() != extent) {
        resize(extent);
    } else if (reported_ && *reported_ != extent) {
        // The window has asked for its size, but the window system holds
        // another: a window manager in the middle of an interactive resize
        // drops the request without a word, and when it ends the resize at the
        // size it already holds, it reports nothing either. Ask again, from
        // the size it holds, so that the request reaches it anew.
        resize(*reported_);
        resize(extent);
    } else {
        return;
    }
    // Look again once the window system has had the time to answer.
    ScheduleRestore();
}

// The window system's reports of the window's size reach its QWindow; the
// widget hears only of those that differ from the size it last asked for.
bool TForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Resize)
        reported_ = static_cast<QResizeEvent*>(event)->size();
    return QWidget::eventFilter(watched, event);
}
