#pragma once

#include "core/theme/app_theme.h"
#include "core/theme/widget/material_style.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

#include <vector>

namespace testsupport {

// Saves a picture of the widget as <name>.png into the folder QUILLMARSH_SCREENSHOTS names; nothing without it.
inline void saveScreenshot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("QUILLMARSH_SCREENSHOTS");
    if (dir.isEmpty() || !widget)
        return;
    QDir().mkpath(dir);
    widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Before a picture: waits (bounded) until the widget's window is on screen, then lets the layout and polish events
// already posted reach it. grab() paints by itself, so nothing waits for time.
inline bool readyForPicture(QWidget* widget) {
    const bool exposed = !widget || QTest::qWaitForWindowExposed(widget->window(), 5000);
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return exposed;
}

// Puts the application into the light or dark theme with the control style, as the App root does.
inline void applyTestTheme(bool dark) {
    AppTheme theme;
    const ThemeData data = dark ? theme.darkTheme() : theme.lightTheme();
    MaterialStyle::install()->setScheme(data.scheme);
    QApplication::setPalette(data.palette);
}

// One picture of a changed screen: light or dark, left to right or right to left, at a window width.
struct Shot {
    bool dark;
    bool rtl;
    int width;

    // base-light-1000, base-dark-500-rtl, …
    QString name(const QString& base) const {
        return base + (dark ? QStringLiteral("-dark-") : QStringLiteral("-light-")) + QString::number(width) +
               (rtl ? QStringLiteral("-rtl") : QString());
    }
};

// Light and dark at 1000 and 500 px, and right to left light at 1000 and dark at 500.
inline std::vector<Shot> usualShots() {
    return {{false, false, 1000}, {false, false, 500}, {true, false, 1000},
            {true, false, 500},   {false, true, 1000}, {true, true, 500}};
}

} // namespace testsupport

