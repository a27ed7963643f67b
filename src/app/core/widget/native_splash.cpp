/*
 * Shows a splash above the root view and takes it away once. A SplashCover made while the state is
 * on listens for showingChanged; NativeSplash::remove() flips the shared state, the signal reaches
 * the cover, and the cover fades and deletes its SplashView. preserve() stands apart: its splash
 * is not tied to the state and stays in the layout of root when the state turns off.
 */
#include "core/widget/native_splash.h"

#include "core/theme/platform_brightness.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QSvgRenderer>

SplashView::SplashView(QWidget* parent) : QWidget(parent), logo_(QStringLiteral(":/assets/images/logo.svg")) {
    setObjectName(QStringLiteral("splash"));
    // Qt then skips erasing the background, so paintEvent has to fill the whole rectangle itself.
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

void SplashState::remove() {
    if (removed_)
        return;
    // Both flags change before the signal, so a slot that asks the state already sees it off.
    removed_ = true;
    showing_ = false;
    Q_EMIT showingChanged(false);
}

SplashCover::SplashCover(QWidget* child, SplashState& state, std::chrono::milliseconds fade, QWidget* parent)
    : QWidget(parent)
    , child_(child)
    , fade_(fade) {
    setObjectName(QStringLiteral("splashCover"));
    auto* stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(child_);
    if (!state.isShowing())
        return;
    splash_ = new SplashView(this);
    stack->addWidget(splash_);
    stack->setCurrentWidget(splash_);
    splash_->raise();
    connect(&state, &SplashState::showingChanged, this, [this](bool showing) {
        if (!showing)
            fadeOut();
    });
}

void SplashCover::fadeOut() {
    if (!splash_)
        return;
    splash_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (fade_.count() <= 0) {
        // Deleting clears the QPointer, so isDone() is true as soon as this returns.
        delete splash_.data();
        return;
    }
    auto* opacity = new QGraphicsOpacityEffect(splash_);
    opacity->setOpacity(1.0);
    splash_->setGraphicsEffect(opacity);
    auto* animation = new QPropertyAnimation(opacity, "opacity", splash_);
    animation->setDuration(static_cast<int>(fade_.count()));
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    connect(animation, &QPropertyAnimation::finished, this, [this] {
        if (splash_)
            splash_->deleteLater();
    });
    animation->start();
}

namespace NativeSplash {

SplashState& state() {
    // Made at first use and never deleted, so it outlives the static objects destroyed at exit.
    static SplashState* splash = new SplashState;
    return *splash;
}

void preserve(QWidget* root) {
    auto* splash = new SplashView(root);
    // root must already have a QStackedLayout, as the cast gives null for another layout or none.
    auto* stack = qobject_cast<QStackedLayout*>(root->layout());
    stack->addWidget(splash);
    stack->setCurrentWidget(splash);
}

SplashCover* cover(QWidget* child) {
    return new SplashCover(child, state());
}

void remove() {
    state().remove();
}

} // namespace NativeSplash
