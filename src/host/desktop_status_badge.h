#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace host {

// The connection's mark on the application's icon (the window's icon, which the task bar and the window switcher
// show): a coloured dot with a white ring in the lower right corner, green for "ok", red for "error", none for
// anything else. Callable from any thread; the painting runs on the GUI thread, in call order.
namespace DesktopStatusBadge {

inline const QColor okColor = QColor::fromRgbF(0.2f, 0.78f, 0.35f);
inline const QColor errorColor = QColor::fromRgbF(0.9f, 0.22f, 0.21f);

// The dot's square (white) and the coloured disc inside it, for an icon of the given size (top-left origin):
// d = 0.28 × min(w, h), margin 0.25 × d from the right and bottom edges, ring 0.12 × d wide.
struct MarkGeometry {
    QRectF ring;
    QRectF fill;
};
MarkGeometry markGeometry(QSizeF size);

// A copy of icon with the mark in color; an empty icon gives a 128 × 128 picture.
QImage iconWithMark(const QImage& icon, const QColor& color);

// "ok", "error", anything else counts as "none" (exact, case-sensitive).
void setStatus(const QString& status);

// The icon shown while no mark is set; captured (once) from the application's icon the first time a mark is drawn.
void setBaseIcon(const QIcon& icon);

} // namespace DesktopStatusBadge

} // namespace host
