#pragma once

#include <QWidget>

// What start-up shows when a step it cannot do without failed: the error icon, the error's text and a button that
// quits, on the theme's background.
class StartupErrorView final : public QWidget {
public:
    explicit StartupErrorView(const QString& errorText, QWidget* parent = nullptr);

    // A window not shown yet (start-up failed before the window's own place was restored): the size given, centred
    // on the primary screen, rather than the toolkit's small window at the screen's corner.
    static void placeWindow(QWidget* window, QSize size);
};
