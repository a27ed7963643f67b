#pragma once

#include <QColor>
#include <QString>

struct ThemeData;

// Constants of the chain views.
struct ChainConst {
    // The colour of the final-IP mark: 0xFF99AD7A in a dark theme, 0xFF57880D in a light one.
    static QColor finalIpColor(const ThemeData& theme);
    // The device icon of the app level, by its name in the desktop's icon theme: a laptop here.
    static QString iconByPlatform();
};
