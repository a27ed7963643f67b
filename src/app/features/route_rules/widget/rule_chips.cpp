/*
 * Draws a one-line strip of chips that scrolls sideways by an offset of its own. setChips()
 * measures the chips once and keeps their left edges and total width; the buttons, wheel and
 * resizing then only move offset_, and paintEvent() draws what falls in view. Positions are stored
 * as if reading left to right and mirrored only when drawn. The offset is held between 0 and
 * maxOffset(), which depends on both the content and the widget's width, so a change to either one
 * clamps it again.
 */
#include "features/route_rules/widget/rule_chips.h"

#include "core/theme/app_icons.h"
#include "core/theme/widget/current_scheme.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace {

constexpr int chipPadding = 8;
constexpr int dividerRoom = 13; // a 1-pixel divider with 6 on each side
// Shared by the strips of the whole program, not set per widget.
bool chipAnimations = true;

} // namespace

namespace rule_chips {

// Must agree with what paintChip() draws. A value 40 wide with a title 30 wide needs 16 + 40 + 30
// + 13 = 99; without the title it needs 56.
int chipWidth(const QFontMetrics& metrics, const ChipText& chip) {
    int width = 2 * chipPadding + metrics.horizontalAdvance(chip.value);
    if (!chip.title.isEmpty())
        width += metrics.horizontalAdvance(chip.title) + dividerRoom;
    return width;
}

QList<int> layout(const QFontMetrics& metrics, const QList<ChipText>& chips, int* contentWidth) {
    QList<int> lefts;
    lefts.reserve(chips.size());
    int x = edge;
    for (const auto& chip : chips) {
        lefts << x;
        x += chipWidth(metrics, chip) + gap;
    }
    // The loop leaves a gap after the last chip, which is swapped for the closing edge. Chips 50
    // and 70 wide come to 120 plus one gap and two edges. No chips means 0, so nothing can scroll.
    // Callers may pass null for the width.
    if (contentWidth)
        *contentWidth = chips.isEmpty() ? 0 : x - gap + edge;
    return lefts;
}

void paintChip(QPainter& painter, const QRectF& box, const ChipText& chip, const ColorScheme& scheme, bool rtl) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.surfaceVariant);
    painter.drawRoundedRect(box, 8, 8);
    painter.setPen(scheme.onSurfaceVariant);
    const QFontMetrics metrics(painter.font());
    QRectF text = box.adjusted(chipPadding, 0, -chipPadding, 0);
    if (chip.title.isEmpty()) {
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignHCenter, chip.value);
        return;
    }
    const qreal titleWidth = metrics.horizontalAdvance(chip.title);
    // Right to left, the value is drawn first from the left, so the title still sits where reading
    // starts.
    const QString first = rtl ? chip.value : chip.title;
    const QString second = rtl ? chip.title : chip.value;
    const qreal firstWidth = rtl ? metrics.horizontalAdvance(chip.value) : titleWidth;
    painter.drawText(QRectF(text.left(), text.top(), firstWidth, text.height()), Qt::AlignVCenter, first);
    // The 6.5 is the middle of the 1-pixel line after 6 pixels of space. In a chip at 0 with a
    // first part 30 wide, the line is centred on 8 + 30 + 6.5 = 44.5 and the second part starts at
    // 51, which is 8 + 30 + dividerRoom.
    const qreal dividerX = text.left() + firstWidth + 6.5;
    QColor line = scheme.onSurfaceVariant;
    line.setAlphaF(0.4f);
    painter.setPen(QPen(line, 1));
    painter.drawLine(QPointF(dividerX, box.top() + 6), QPointF(dividerX, box.bottom() - 6));
    painter.setPen(scheme.onSurfaceVariant);
    painter.drawText(QRectF(dividerX + 6.5, text.top(), text.right() - dividerX - 6.5, text.height()), Qt::AlignVCenter,
                     second);
}

// Tells whether there is more before and after the view. Content 500 in a view of 300 can move by
// 200: offset 0 gives {false, true}, 100 gives both, 200 gives {true, false}.
std::pair<bool, bool> scrollFlags(int contentWidth, int viewWidth, int offset) {
    const int extent = std::max(0, contentWidth - viewWidth);
    if (extent == 0)
        return {false, false};
    return {offset > 0, offset < extent};
}

} // namespace rule_chips

SettingDetailChips::SettingDetailChips(QWidget* parent)
    : QWidget(parent)
    , animation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("chips"));
    setFixedHeight(rule_chips::stripHeight + 8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    animation_->setDuration(500);
    animation_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        offset_ = value.toInt();
        update();
    });
}

void SettingDetailChips::setAnimationsEnabled(bool enabled) {
    chipAnimations = enabled;
}

void SettingDetailChips::setChips(QList<ChipText> chips) {
    chips_ = std::move(chips);
    lefts_ = rule_chips::layout(fontMetrics(), chips_, &contentWidth_);
    // Clamped after the layout, since maxOffset() uses the new content width; a shorter list pulls
    // the strip back.
    offset_ = std::clamp(offset_, 0, maxOffset());
    update();
}

QSize SettingDetailChips::sizeHint() const {
    return {std::min(contentWidth_, 400), rule_chips::stripHeight + 8};
}

int SettingDetailChips::maxOffset() const {
    return std::max(0, contentWidth_ - width());
}

std::pair<bool, bool> SettingDetailChips::flags() const {
    return rule_chips::scrollFlags(contentWidth_, width(), offset_);
}

// A running animation is stopped first, or it would go on overwriting offset_. The new one starts
// from wherever the strip stands. A hidden strip jumps straight to the target.
void SettingDetailChips::scrollTo(int target) {
    target = std::clamp(target, 0, maxOffset());
    animation_->stop();
    if (!chipAnimations || !isVisible()) {
        offset_ = target;
        update();
        return;
    }
    animation_->setStartValue(offset_);
    animation_->setEndValue(target);
    animation_->start();
}

// Counts from the offset at this moment, which during an animation lies between its start and its
// target.
void SettingDetailChips::scrollToStart() {
    scrollTo(offset_ - rule_chips::scrollStep);
}

void SettingDetailChips::scrollToEnd() {
    scrollTo(offset_ + rule_chips::scrollStep);
}

void SettingDetailChips::jumpToStart() {
    animation_->stop();
    offset_ = 0;
    update();
}

// Used for both painting and hit testing. The start of the strip is on the right when the layout
// is right to left.
QRect SettingDetailChips::backButton() const {
    const int y = (rule_chips::stripHeight - 24) / 2;
    return isRightToLeft() ? QRect(width() - 48, y, 48, 24) : QRect(0, y, 48, 24);
}

QRect SettingDetailChips::onButton() const {
    const int y = (rule_chips::stripHeight - 24) / 2;
    return isRightToLeft() ? QRect(0, y, 48, 24) : QRect(width() - 48, y, 48, 24);
}

void SettingDetailChips::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Widening shrinks the range: with content 500, an offset of 200 fits a width of 300 but
    // becomes 100 at 400.
    offset_ = std::clamp(offset_, 0, maxOffset());
}

void SettingDetailChips::mouseReleaseEvent(QMouseEvent* event) {
    // A button counts only while its flag is set, which is also when it is painted. Other releases
    // go to QWidget, which ignores them so that the parent can have them.
    const auto [back, on] = flags();
    const QPoint at = event->position().toPoint();
    if (back && backButton().contains(at))
        scrollToStart();
    else if (on && onButton().contains(at))
        scrollToEnd();
    else
        QWidget::mouseReleaseEvent(event);
}

void SettingDetailChips::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // Sideways movement is preferred over vertical. Turning the wheel down gives a negative delta,
    // so the sign is flipped to move towards the end: a notch of -120 moves 60 pixels.
    const int step = delta.x() != 0 ? -delta.x() : -delta.y();
    // When the chips fit, the event is left to the parent, so a page around the strip can still
    // scroll.
    if (maxOffset() == 0 || step == 0) {
        event->ignore();
        return;
    }
    animation_->stop();
    offset_ = std::clamp(offset_ + step / 2, 0, maxOffset());
    update();
    event->accept();
}

void SettingDetailChips::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = currentScheme(palette());
    const bool rtl = isRightToLeft();
    const QFontMetrics metrics = fontMetrics();
    const int top = (rule_chips::stripHeight - rule_chips::chipHeight) / 2;
    // Only the chips in view: the first whose right edge passes the offset, up to the view's end.
    auto first = std::upper_bound(lefts_.begin(), lefts_.end(), offset_) - lefts_.begin();
    // The chip before the first left edge past the offset may still be partly in view. With left
    // edges 16, 100 and 180 and offset 120, the search finds index 2 and drawing starts at 1. At
    // offset 0 it finds 0, and the max keeps the start from becoming -1.
    first = std::max<qsizetype>(0, first - 1);
    for (qsizetype i = first; i < chips_.size() && lefts_[i] - offset_ < width(); ++i) {
        const int w = rule_chips::chipWidth(metrics, chips_[i]);
        int x = lefts_[i] - offset_;
        // Mirrors the chip in the view: with width 300, a chip 50 wide at 16 moves to 300 - 16 -
        // 50 = 234.
        if (rtl)
            x = width() - x - w;
        rule_chips::paintChip(painter, QRectF(x, top, w, rule_chips::chipHeight), chips_[i], scheme, rtl);
    }
    const auto [back, on] = flags();
    const auto button = [&](const QRect& box, bool start) {
        QPainterPath path;
        // Rounded only on the side facing the strip's middle.
        const bool roundRight = start != rtl;
        path.addRoundedRect(QRectF(box), 4, 4);
        QRectF square = roundRight ? QRectF(box.left(), box.top(), 8, box.height())
                                   : QRectF(box.right() - 7, box.top(), 8, box.height());
        // The square covers the two rounded corners on the outer side. Winding fill keeps the
        // overlap solid, where the default odd-even rule would cut it out.
        path.addRect(square);
        path.setFillRule(Qt::WindingFill);
        QColor shadow = scheme.shadow;
        shadow.setAlphaF(0.18f);
        painter.fillPath(path.translated(0, 3), shadow);
        painter.fillPath(path, scheme.primaryContainer);
        const Glyph glyph = start != rtl ? Glyph::chevronLeft : Glyph::chevronRight;
        AppIcons::icon(glyph, scheme.onPrimaryContainer).paint(&painter, box.adjusted(12, 0, -12, 0));
    };
    // Painted after the chips so that the buttons lie on top of them.
    if (back)
        button(backButton(), true);
    if (on)
        button(onButton(), false);
}
