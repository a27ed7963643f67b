#include "features/common/widget/shared_views.h"

#include "features/common/shared_view_rules.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {
bool animatedMarquee = true;
} // namespace

CustomTextScroll::CustomTextScroll(const QString& text, QWidget* parent)
    : QWidget(parent)
    , text_(text) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    frame_.setInterval(33);
    connect(&frame_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void CustomTextScroll::setAnimated(bool animated) {
    animatedMarquee = animated;
}

bool CustomTextScroll::animated() {
    return animatedMarquee;
}

void CustomTextScroll::setText(const QString& text) {
    if (text_ == text)
        return;
    text_ = text;
    clock_.restart();
    updateGeometry();
    follow();
    update();
}

double CustomTextScroll::overflow() const {
    return std::max(0.0, QFontMetricsF(font()).horizontalAdvance(text_) - width());
}

QSize CustomTextScroll::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

QSize CustomTextScroll::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void CustomTextScroll::follow() {
    // The frame timer runs only while there is something to move and someone to see it.
    if (animatedMarquee && isVisible() && overflow() > 0) {
        if (!clock_.isValid())
            clock_.start();
        if (!frame_.isActive())
            frame_.start();
    } else {
        frame_.stop();
    }
}

void CustomTextScroll::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    follow();
}

void CustomTextScroll::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frame_.stop();
}

void CustomTextScroll::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    follow();
}

void CustomTextScroll::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setLayoutDirection(Qt::LeftToRight);
    const double shift = clock_.isValid() ? marqueeOffset(clock_.elapsed(), overflow()) : 0.0;
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(QPointF(-shift, fontMetrics().ascent()), text_);
}

ErrorBodyPlaceholder::ErrorBodyPlaceholder(const QString& message, Glyph glyph, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("errorPlaceholder"));
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcons::icon(glyph, IconRole::error).pixmap(QSize(48, 48), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addSpacing(16);
    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("message"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addStretch();
}

AdaptiveMenu::AdaptiveMenu(std::vector<AdaptiveMenuItem> items, QWidget* anchor)
    : QObject(anchor)
    , anchor_(anchor)
    , menu_(new QMenu(anchor)) {
    for (auto& item : items) {
        QAction* action = item.icon ? menu_->addAction(AppIcons::icon(*item.icon), item.title)
                                    : menu_->addAction(item.title);
        action->setEnabled(static_cast<bool>(item.onTap));
        if (item.onTap)
            connect(action, &QAction::triggered, this, [tap = std::move(item.onTap)] { tap(); });
        if (item.dividerAfter)
            menu_->addSeparator();
    }
}

void AdaptiveMenu::toggle() {
    if (menu_->isVisible()) {
        menu_->close();
        return;
    }
    // Below the anchor, moved inside the available area of its screen (clear of panels and the dock).
    QPoint at = anchor_->mapToGlobal(QPoint(0, anchor_->height()));
    const QSize size = menu_->sizeHint();
    if (const QScreen* screen = anchor_->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
        if (at.y() + size.height() > area.bottom())
            at.setY(std::max(area.top(), anchor_->mapToGlobal(QPoint(0, 0)).y() - size.height()));
    }
    menu_->popup(at);
}
