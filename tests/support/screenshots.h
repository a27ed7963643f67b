#pragma once

#include "core/theme/app_theme.h"
#include "core/theme/widget/material_style.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace testsupport {

// Saves a picture of the widget as <name>.png into the folder QUILLMARSH_SCREENSHOTS names; nothing without it.
inline void saveScreenshot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("QUILLMARSH_SCREENSHOTS");
    if (dir.isEmpty() || !widget)
        return;
    QDir().mkpath(dir);
    widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Puts the application into the light or dark theme with the control style, as the App root does.
inline void applyTestTheme(bool dark) {
    AppTheme theme;
    const ThemeData data = dark ? theme.darkTheme() : theme.lightTheme();
    MaterialStyle::install()->setScheme(data.scheme);
    QApplication::setPalette(data.palette);
}

} // namespace testsupport
