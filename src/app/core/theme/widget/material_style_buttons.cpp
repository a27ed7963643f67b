/*
 * Paints push buttons and tool buttons from the style's colour scheme. A push button is drawn in
 * two passes, container and label, which share no state but derive the kind, colours and container
 * rectangle from the same helpers and so line up. A tool button is painted in one method that
 * first picks the indicator's shape, then places icon and text relative to it or to the button. In
 * both, the translucent state layer goes over the fill, and the keyboard focus ring is painted
 * outside the saved painter state.
 */
#include "core/theme/widget/material_style.h"

#include "core/theme/app_icons.h"
#include "core/theme/widget/material_style_paint.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

using namespace material_paint;

namespace {

// A rounded rectangle whose leading or trailing corners may be square.
QPainterPath roundedPath(const QRectF& rect, double radius, material::Corners corners, Qt::LayoutDirection direction) {
    // Leading and trailing follow the reading direction, so in a right-to-left layout the leading
    // corners are the right ones.
    const bool rtl = direction == Qt::RightToLeft;
    const bool left = rtl ? corners.trailing : corners.leading;
    const bool right = rtl ? corners.leading : corners.trailing;
    QPainterPath path;
    if (left && right) {
        path.addRoundedRect(rect, radius, radius);
        return path;
    }
    // Limits the radius to half the shorter side so that opposite arcs cannot overlap: a radius of
    // 20 in a shape 30 wide and 40 high becomes 15.
    const double r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
    // The outline runs clockwise from the top left. arcTo measures angles counter-clockwise from
    // three o'clock, so a sweep of -90 turns clockwise. A square corner uses an inset of 0 and
    // skips its arc, leaving the two lines to meet.
    path.moveTo(rect.left() + (left ? r : 0), rect.top());
    path.lineTo(rect.right() - (right ? r : 0), rect.top());
    if (right)
        path.arcTo(rect.right() - 2 * r, rect.top(), 2 * r, 2 * r, 90, -90);
    path.lineTo(rect.right(), rect.bottom() - (right ? r : 0));
    if (right)
        path.arcTo(rect.right() - 2 * r, rect.bottom() - 2 * r, 2 * r, 2 * r, 0, -90);
    path.lineTo(rect.left() + (left ? r : 0), rect.bottom());
    if (left)
        path.arcTo(rect.left(), rect.bottom() - 2 * r, 2 * r, 2 * r, 270, -90);
    path.lineTo(rect.left(), rect.top() + (left ? r : 0));
    if (left)
        path.arcTo(rect.left(), rect.top(), 2 * r, 2 * r, 180, -90);
    path.closeSubpath();
    return path;
}

// The colours of one push button in its state.
struct ButtonColours {
    // Zero alpha stands for "no fill" here and "no outline" in border, and later code tests for
    // exactly that.
    QColor container = Qt::transparent;
    QColor content;
    QColor border = Qt::transparent;
    bool iconOnContainer = false; // the icon takes the on-primary colour (QIcon::Selected)
};

ButtonColours buttonColours(const ColorScheme& s, Kind kind, const QStyleOption& option) {
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool on = option.state & QStyle::State_On;
    ButtonColours c;
    switch (kind) {
    case Kind::filled:
    case Kind::standard:
        c = {s.primary, s.onPrimary, Qt::transparent, true};
        break;
    case Kind::danger:
        c = {s.error, s.onError, Qt::transparent, true};
        break;
    case Kind::tonal:
        c = {s.secondaryContainer, s.onSecondaryContainer};
        break;
    case Kind::outlined:
        c = {Qt::transparent, s.primary, s.outline};
        break;
    case Kind::text:
        c = {Qt::transparent, s.primary};
        break;
    case Kind::chip:
        // A chosen chip trades its outline for a fill, whereas a chosen segment below keeps the
        // outline that ties it to its neighbours.
        c = on ? ButtonColours{s.secondaryContainer, s.onSecondaryContainer}
               : ButtonColours{Qt::transparent, s.onSurfaceVariant, s.outlineVariant};
        break;
    default: // segments
        c = on ? ButtonColours{s.secondaryContainer, s.onSecondaryContainer, s.outline}
               : ButtonColours{Qt::transparent, s.onSurface, s.outline};
        break;
    }
    // Runs after the switch and so overrides every kind. Just the parts that were visible turn
    // grey: an outlined button keeps its empty container, and a tonal one gains no border.
    if (!enabled) {
        c.content = material::withOpacity(s.onSurface, 0.38);
        if (c.container.alpha() != 0)
            c.container = material::withOpacity(s.onSurface, 0.12);
        if (c.border.alpha() != 0)
            c.border = material::withOpacity(s.onSurface, 0.12);
        c.iconOnContainer = false;
    }
    return c;
}

QRectF buttonContainer(const QRect& rect, Kind kind) {
    const double height = kind == Kind::chip ? material::chipHeight : material::buttonHeight;
    // Takes off the side margins that sizeFromContents added, so the painted container is narrower
    // than the clickable widget.
    QRectF inner = QRectF(rect).adjusted(touchMargin, 0, -touchMargin, 0);
    if (isSegment(kind)) // segments touch each other
        inner = QRectF(rect);
    // Centres the container vertically and shrinks it when the widget is too low. A container 40
    // high in a rectangle 48 high starts 4 below the top; in one 30 high it fills the height.
    const double h = std::min(height, double(rect.height()));
    return {inner.left(), rect.top() + (rect.height() - h) / 2, inner.width(), h};
}

} // namespace

void MaterialStyle::drawFocusRing(QPainter* painter, const QRectF& rect, double radius) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(scheme_.secondary, 2);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on this line, so the ring covers the band from 2 to 4 pixels
    // outside the given rectangle. Callers need 4 pixels of room for it to show whole. Adding the
    // same 3 to the radius keeps the curves concentric.
    const QRectF ring = rect.adjusted(-3, -3, 3, 3);
    painter->drawRoundedRect(ring, radius + 3, radius + 3);
    painter->restore();
}

void MaterialStyle::drawButton(const QStyleOptionButton& option, QPainter* painter, const QWidget* widget) const {
    const Kind kind = effectiveKind(widget, option);
    const ButtonColours colours = buttonColours(scheme_, kind, option);
    const QRectF container = buttonContainer(option.rect, kind);
    const double radius = material::cornerRadius(kind, container.height());
    const auto corners = material::segmentCorners(kind);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A 1-pixel pen straddles its path, so the half-pixel inset keeps the outline inside the
    // container and on whole pixels. Without a border the fill uses the full container.
    const QRectF shape = colours.border.alpha() ? container.adjusted(0.5, 0.5, -0.5, -0.5) : container;
    const QPainterPath path = roundedPath(shape, radius, corners, option.direction);
    painter->setPen(colours.border.alpha() ? QPen(colours.border, 1) : Qt::NoPen);
    painter->setBrush(colours.container);
    painter->drawPath(path);
    // The layer is tinted with the content colour and reuses the same path, so it keeps to the
    // square corners of a segment.
    if (const double opacity = layerOpacity(option); opacity > 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(material::withOpacity(colours.content, opacity));
        painter->drawPath(path);
    }
    painter->restore();
    if (keyboardFocus(option))
        drawFocusRing(painter, container, radius);
}

void MaterialStyle::drawButtonLabel(const QStyleOptionButton& option, QPainter* painter, const QWidget* widget) const {
    const Kind kind = effectiveKind(widget, option);
    const ButtonColours colours = buttonColours(scheme_, kind, option);
    const QRectF container = buttonContainer(option.rect, kind);
    const bool hasIcon = !option.icon.isNull();
    const bool checkedSegment = isSegment(kind) && (option.state & State_On);
    QSize iconSize = hasIcon ? option.iconSize : QSize(0, 0);
    // The mark of a chosen segment without an icon uses the space sizeFromContents reserved for
    // it.
    if (checkedSegment && iconSize.isEmpty())
        iconSize = QSize(material::iconSize, material::iconSize);
    const int spacing = iconSize.isEmpty() ? 0 : 8;
    const QFontMetrics metrics(option.fontMetrics);
    const int textWidth = option.text.isEmpty() ? 0 : metrics.horizontalAdvance(option.text);
    // Icon, gap and text are centred as one block, kept 16 pixels narrower than the container. In
    // a container 120 wide, an 18-pixel icon and a text of 100 need 126 but get 104, which leaves
    // 104 - 26 = 78 for the text, and it is elided.
    const int total = std::min(int(container.width()) - 16, iconSize.width() + spacing + textWidth);
    QRect content(int(container.center().x() - total / 2.0), int(container.top()), total, int(container.height()));
    content = visualRect(option.direction, option.rect, content);
    const bool rtl = option.direction == Qt::RightToLeft;

    if (!iconSize.isEmpty()) {
        // The + 1 is there because right() is the last pixel inside: for content spanning 8 to
        // 111, an icon 18 wide starts at 94 and ends at 111.
        QRect iconRect(rtl ? content.right() - iconSize.width() + 1 : content.left(),
                       content.top() + (content.height() - iconSize.height()) / 2, iconSize.width(),
                       iconSize.height());
        // A chosen segment shows a check mark in place of (or before) its icon.
        const QIcon icon = checkedSegment ? AppIcons::icon(Glyph::check, colours.content) : option.icon;
        // Disabled is tested first, so it wins over the on-container colour. The mode is how the
        // icon's colour is chosen; the painter's pen has no part in it.
        const QIcon::Mode mode = !(option.state & State_Enabled) ? QIcon::Disabled
                                 : colours.iconOnContainer     ? QIcon::Selected
                                                               : QIcon::Normal;
        icon.paint(painter, iconRect, Qt::AlignCenter, mode, option.state & State_On ? QIcon::On : QIcon::Off);
    }
    if (textWidth > 0) {
        QRect textRect = content;
        if (!iconSize.isEmpty())
            textRect = rtl ? content.adjusted(0, 0, -(iconSize.width() + spacing), 0)
                           : content.adjusted(iconSize.width() + spacing, 0, 0, 0);
        painter->save();
        painter->setPen(colours.content);
        // The max guards against a negative width when the icon leaves no room, and the extra
        // pixel gives slack to a text that fits exactly.
        const QString text = metrics.elidedText(option.text, Qt::ElideRight, std::max(textRect.width(), 0) + 1);
        painter->drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, text);
        painter->restore();
    }
}
void MaterialStyle::drawToolButton(const QStyleOptionToolButton& option, QPainter* painter,
                                   const QWidget* widget) const {
    const bool on = option.state & State_On;
    const bool enabled = option.state & State_Enabled;
    // The cast is unchecked, so a widget passed here must be a QToolButton or null; null counts as
    // not checkable.
    const bool checkable = widget ? static_cast<const QToolButton*>(widget)->isCheckable() : false;
    const QRect r = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // The indicator: a pill behind the icon (navigation destinations) or a circle (icon buttons).
    const QSize iconSize = option.iconSize.isValid() ? option.iconSize : QSize(24, 24);
    // Either text style counts only when there is text; otherwise the button is laid out as an
    // icon button.
    const bool under = option.toolButtonStyle == Qt::ToolButtonTextUnderIcon && !option.text.isEmpty();
    const bool beside = option.toolButtonStyle == Qt::ToolButtonTextBesideIcon && !option.text.isEmpty();
    const int labelHeight = under ? option.fontMetrics.height() + 4 : 0;
    QRectF indicator;
    double radius = 0;
    if (beside) {
        indicator = QRectF(r).adjusted(2, 2, -2, -2);
        radius = indicator.height() / 2;
    } else if (checkable) {
        // The pill is 32 high and at most 56 wide, centred in the space the label leaves. In a
        // button 80 wide and 64 high with a labelHeight of 20, it starts 12 from the left and (64
        // - 20 - 32) / 2 = 6 from the top.
        const double w = std::min(56.0, r.width() - 8.0);
        const double top = r.top() + (r.height() - labelHeight - 32) / 2.0;
        indicator = QRectF(r.left() + (r.width() - w) / 2, top, w, 32);
        radius = 16;
    } else {
        // The circle shrinks with the button's shorter side, so it stays inside a button smaller
        // than 40.
        const double side = std::min({40.0, double(r.width()), double(r.height())});
        indicator = QRectF(r.left() + (r.width() - side) / 2, r.top() + (r.height() - side) / 2, side, side);
        radius = side / 2;
    }
    if (on && checkable) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(scheme_.secondaryContainer);
        painter->drawRoundedRect(indicator, radius, radius);
    }
    // A checkable button that is on has the filled indicator behind it and takes the matching
    // content colour; one that is on without being checkable has no fill, so the primary colour
    // alone marks it.
    const QColor content = !enabled ? material::withOpacity(scheme_.onSurface, 0.38)
                           : on     ? (checkable ? scheme_.onSecondaryContainer : scheme_.primary)
                                    : scheme_.onSurfaceVariant;
    if (const double opacity = layerOpacity(option); opacity > 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(material::withOpacity(scheme_.onSurface, opacity));
        painter->drawRoundedRect(indicator, radius, radius);
    }
    painter->restore();

    const QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
    const QIcon::State state = on ? QIcon::On : QIcon::Off;
    if (beside) {
        const int textWidth = option.fontMetrics.horizontalAdvance(option.text);
        // Icon, 8-pixel gap and text are centred together, then mirrored separately within the
        // button. In a button 120 wide with a 24-pixel icon and a text of 48, the block starts at
        // 20, with the icon at 20 to 43; right to left, the icon lands at 76 to 99.
        const int total = iconSize.width() + 8 + textWidth;
        const QRect box(r.left() + (r.width() - total) / 2, r.top(), total, r.height());
        QRect iconRect(box.left(), r.top() + (r.height() - iconSize.height()) / 2, iconSize.width(),
                       iconSize.height());
        QRect textRect = box.adjusted(iconSize.width() + 8, 0, 0, 0);
        iconRect = visualRect(option.direction, r, iconRect);
        textRect = visualRect(option.direction, r, textRect);
        option.icon.paint(painter, iconRect, Qt::AlignCenter, mode, state);
        painter->save();
        painter->setPen(enabled ? scheme_.onSurface : content);
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, option.text);
        painter->restore();
    } else {
        // The icon is centred on the indicator rather than on the button, so it stays inside the
        // pill when a label sits below.
        const QRect iconRect(int(indicator.center().x() - iconSize.width() / 2.0),
                             int(indicator.center().y() - iconSize.height() / 2.0), iconSize.width(),
                             iconSize.height());
        // A button without an icon shows its text in the middle, unless the text is drawn under
        // the indicator further down, where it would appear twice.
        if (!option.icon.isNull())
            option.icon.paint(painter, iconRect, Qt::AlignCenter, mode, state);
        else if (!under && !option.text.isEmpty()) {
            painter->save();
            painter->setPen(content);
            painter->drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic, option.text);
            painter->restore();
        }
        if (under) {
            painter->save();
            // The label has its own size and a weight that depends on the state, so eliding must
            // measure with this font and not with option.fontMetrics.
            QFont font = painter->font();
            font.setPixelSize(12);
            font.setWeight(on ? QFont::DemiBold : QFont::Medium);
            painter->setFont(font);
            painter->setPen(enabled ? (on ? scheme_.onSurface : scheme_.onSurfaceVariant) : content);
            const QRect label(r.left(), int(indicator.bottom()) + 4, r.width(), labelHeight);
            painter->drawText(label, Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic,
                              QFontMetrics(font).elidedText(option.text, Qt::ElideRight, r.width()));
            painter->restore();
        }
    }
    if (keyboardFocus(option)) {
        // The ring lies 3 px outside the indicator; where the button is no larger than its indicator (a 40 × 40
        // icon button) the ring moves inside so that it is drawn whole rather than clipped to the corners.
        const QRectF room = QRectF(r).adjusted(4, 4, -4, -4);
        QRectF ring = indicator;
        double ringRadius = radius;
        if (!room.contains(indicator)) {
            // For a 40 × 40 button the room is 32, so both shrinks are 4: the ring's base becomes
            // 32 × 32 with a radius of 16, and the drawn ring reaches exactly to the button's
            // edge.
            const double shrinkX = std::max(0.0, (indicator.width() - room.width()) / 2);
            const double shrinkY = std::max(0.0, (indicator.height() - room.height()) / 2);
            ring = indicator.adjusted(shrinkX, shrinkY, -shrinkX, -shrinkY);
            ringRadius = std::max(0.0, radius - std::max(shrinkX, shrinkY));
        }
        drawFocusRing(painter, ring, ringRadius);
    }
}
