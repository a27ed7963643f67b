/*
 * Animates a page change with two pictures, so the real pages can already be switched underneath.
 * start() creates an overlay as a child of the host and runs its animation; each step stores the
 * value and repaints, and paintEvent draws the still picture and then the moving one over it,
 * faded or shifted.
 */
#include "widgets/page_transition.h"

#include <QPainter>
#include <QVariantAnimation>

namespace platform {

void PageTransitionOverlay::start(QWidget* host, PageTransition transition, bool forward, QPixmap below,
                                  QPixmap moving) {
    // A standard transition gets no overlay, so the page change shows at once.
    if (transition == PageTransition::standard)
        return;
    auto* overlay = new PageTransitionOverlay(host, transition, forward, std::move(below), std::move(moving));
    overlay->setGeometry(host->rect());
    overlay->show();
    overlay->raise();
    overlay->animation_->start();
}

PageTransitionOverlay::PageTransitionOverlay(QWidget* host, PageTransition transition, bool forward, QPixmap below,
                                             QPixmap moving)
    : QWidget(host),
      transition_(transition),
      below_(std::move(below)),
      moving_(std::move(moving)),
      animation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("pageTransition"));
    // Clicks during the animation go to the widgets under the overlay.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The route's animation value: 0 → 1 when a page comes, 1 → 0 when it leaves.
    animation_->setStartValue(forward ? 0.0 : 1.0);
    animation_->setEndValue(forward ? 1.0 : 0.0);
    animation_->setDuration(int((forward ? forwardDuration : reverseDuration).count()));
    // Set here too, so a paint before the first valueChanged shows the starting frame.
    value_ = forward ? 0.0 : 1.0;
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        value_ = value.toDouble();
        update();
    });
    connect(animation_, &QVariantAnimation::finished, this, &QObject::deleteLater);
}

void PageTransitionOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, below_);
    if (transition_ == PageTransition::fade) {
        painter.setOpacity(value_);
        painter.drawPixmap(0, 0, moving_);
        return;
    }
    painter.drawPixmap(QPointF(slideOffset(value_, width(), layoutDirection()), 0), moving_);
}

double PageTransitionOverlay::slideOffset(double value, double width, Qt::LayoutDirection direction) {
    // At value 0.25 and width 400 the page is 300 to the right, or at -300 for right-to-left.
    const double offset = (1.0 - value) * width;
    return direction == Qt::RightToLeft ? -offset : offset;
}

} // namespace platform
