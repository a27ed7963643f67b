/*
 * Renders the embedded SVG afresh on each paint, so a 300 x 100 widget gets a 100 x 100 logo
 * starting at x = 100.
 */
#include "core/widget/logo_view.h"

#include <QPainter>

LogoView::LogoView(QWidget* parent)
    : QWidget(parent)
    , renderer_(QStringLiteral(":/assets/images/logo.svg")) {
    setObjectName(QStringLiteral("logo"));
}

void LogoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int side = std::min(width(), height());
    renderer_.render(&painter, QRectF((width() - side) / 2.0, 0, side, side));
}
