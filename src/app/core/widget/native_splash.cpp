#include "core/widget/native_splash.h"

#include "core/theme/platform_brightness.h"

#include <QStackedLayout>
#include <QPainter>
#include <QSvgRenderer>

SplashView::SplashView(QWidget* parent) : QWidget(parent), logo_(QStringLiteral(":/assets/images/logo.svg")) {
    setObjectName(QStringLiteral("splash"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SplashView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(platformBrightness() == Brightness::dark ? darkBackground
                                                                                       : lightBackground));
    QSizeF size = logo_.defaultSize();
    size.scale(logoSize, logoSize, Qt::KeepAspectRatio);
    const QRectF target(QPointF(width() - size.width(), height() - size.height()) / 2.0, size);
    logo_.render(&painter, target);
}

namespace NativeSplash {

void preserve(QWidget* root) {
    auto* splash = new SplashView(root);
    auto* stack = qobject_cast<QStackedLayout*>(root->layout());
    stack->addWidget(splash);
    stack->setCurrentWidget(splash);
}

} // namespace NativeSplash
