/*
 * Judges light or dark by the palette's window colour, either afresh or as a remembered first
 * reading.
 */
#include "core/theme/platform_brightness.h"

#include <QGuiApplication>
#include <QPalette>

Brightness platformBrightness() {
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255, so 128 splits it in half.
    return window.lightness() < 128 ? Brightness::dark : Brightness::light;
}

Brightness desktopBrightness() {
    static const Brightness brightness = platformBrightness();
    return brightness;
}
