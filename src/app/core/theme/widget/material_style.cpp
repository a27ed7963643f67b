#include "core/theme/widget/material_style.h"

#include "core/theme/app_icons.h"
#include "core/theme/material_metrics.h"
#include "core/theme/widget/material_controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>

using material::Kind;

namespace {

constexpr int touchMargin = 4; // around a 40-high button, up to the 48 px target; the focus ring draws here

bool isSegment(Kind kind) {
    return kind == Kind::segmentOnly || kind == Kind::segmentFirst || kind == Kind::segmentMiddle ||
           kind == Kind::segmentLast;
}

bool keyboardFocus(const QStyleOption& option) {
    return (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange);
}

bool hovered(const QStyleOption& option) {
    return (option.state & QStyle::State_MouseOver) && (option.state & QStyle::State_Enabled);
}

bool pressed(const QStyleOption& option) {
    return option.state & QStyle::State_Sunken;
}

double layerOpacity(const QStyleOption& option) {
    if (!(option.state & QStyle::State_Enabled))
        return 0;
    return material::stateLayerOpacity(hovered(option), keyboardFocus(option), pressed(option));
}

// A rounded rectangle whose leading or trailing corners may be square.
QPainterPath roundedPath(const QRectF& rect, double radius, material::Corners corners, Qt::LayoutDirection direction) {
    const bool rtl = direction == Qt::RightToLeft;
    const bool left = rtl ? corners.trailing : corners.leading;
    const bool right = rtl ? corners.leading : corners.trailing;
    QPainterPath path;
    if (left && right) {
        path.addRoundedRect(rect, radius, radius);
        return path;
    }
    const double r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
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
    QColor container = Qt::transparent;
    QColor content;
    QColor border = Qt::transparent;
    bool iconOnContainer = false; // the icon takes the on-primary colour (QIcon::Selected)
};

Kind effectiveKind(const QWidget* widget, const QStyleOptionButton& option) {
    const Kind kind = material::kindOf(widget);
    if (kind != Kind::standard)
        return kind;
    return (option.features & QStyleOptionButton::DefaultButton) ? Kind::filled : Kind::outlined;
}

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
        c = on ? ButtonColours{s.secondaryContainer, s.onSecondaryContainer}
               : ButtonColours{Qt::transparent, s.onSurfaceVariant, s.outlineVariant};
        break;
    default: // segments
        c = on ? ButtonColours{s.secondaryContainer, s.onSecondaryContainer, s.outline}
               : ButtonColours{Qt::transparent, s.onSurface, s.outline};
        break;
    }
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
    QRectF inner = QRectF(rect).adjusted(touchMargin, 0, -touchMargin, 0);
    if (isSegment(kind)) // segments touch each other
        inner = QRectF(rect);
    const double h = std::min(height, double(rect.height()));
    return {inner.left(), rect.top() + (rect.height() - h) / 2, inner.width(), h};
}

} // namespace

MaterialStyle::MaterialStyle(const ColorScheme& scheme)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    , scheme_(scheme) {
    setObjectName(QStringLiteral("material"));
}

MaterialStyle* MaterialStyle::install() {
    if (auto* current = qobject_cast<MaterialStyle*>(QApplication::style()))
        return current;
    auto* style = new MaterialStyle;
    QApplication::setStyle(style); // the application owns it
    return style;
}

void MaterialStyle::setScheme(const ColorScheme& scheme) {
    if (scheme_ == scheme)
        return;
    scheme_ = scheme;
    for (auto* widget : QApplication::allWidgets())
        widget->update();
}

void MaterialStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
        qobject_cast<QComboBox*>(widget) || qobject_cast<QScrollBar*>(widget))
        widget->setAttribute(Qt::WA_Hover);
    if (auto* view = qobject_cast<QAbstractItemView*>(widget))
        view->viewport()->setAttribute(Qt::WA_Hover);
    if (qobject_cast<QPushButton*>(widget) || qobject_cast<QToolButton*>(widget)) {
        QFont font = widget->font();
        font.setWeight(QFont::Medium);
        widget->setFont(font);
    }
    if (qobject_cast<QDialog*>(widget))
        widget->setAttribute(Qt::WA_StyledBackground);
}

void MaterialStyle::unpolish(QWidget* widget) {
    QProxyStyle::unpolish(widget);
    if (qobject_cast<QDialog*>(widget))
        widget->setAttribute(Qt::WA_StyledBackground, false);
}

int MaterialStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_IndicatorWidth:
        return material::kindOf(widget) == Kind::switchToggle ? material::switchTrack.width() : material::checkboxSize;
    case PM_IndicatorHeight:
        return material::kindOf(widget) == Kind::switchToggle ? material::switchTrack.height()
                                                             : material::checkboxSize;
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return material::radioSize;
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
        return 12;
    case PM_ButtonIconSize:
        return material::iconSize;
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
        return 0;
    case PM_ScrollBarExtent:
        return 10;
    case PM_ScrollBarSliderMin:
        return 32;
    case PM_MenuPanelWidth:
    case PM_MenuHMargin:
        return 0;
    case PM_MenuVMargin:
        return 8;
    case PM_ToolTipLabelFrameWidth:
        return 6;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int MaterialStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const {
    switch (hint) {
    case SH_DialogButtonBox_ButtonsHaveIcons:
    case SH_EtchDisabledText:
    case SH_DitherDisabledText:
        return 0;
    case SH_ComboBox_Popup:
    case SH_ItemView_ShowDecorationSelected:
        return 1;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

QSize MaterialStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                      const QWidget* widget) const {
    switch (type) {
    case CT_PushButton: {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (!button)
            break;
        const Kind kind = effectiveKind(widget, *button);
        const bool hasIcon = !button->icon.isNull();
        // size holds the label and icon; the style adds the padding.
        // A checkable segment makes room for the check mark it shows when chosen.
        const auto* push = qobject_cast<const QPushButton*>(widget);
        const bool markRoom = isSegment(kind) && !hasIcon && push && push->isCheckable();
        const QSize content = markRoom ? size + QSize(material::iconSize + 8, 0) : size;
        const QSize container = material::buttonSize(content, kind, hasIcon || markRoom);
        if (isSegment(kind))
            return {container.width(), container.height() + 2 * touchMargin};
        return container + QSize(2 * touchMargin, 2 * touchMargin);
    }
    case CT_LineEdit: {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (frame && frame->lineWidth > 0)
            return {size.width() + 24, std::max(size.height(), material::fieldHeight)};
        break;
    }
    case CT_ComboBox:
        return {size.width() + 56, std::max(size.height() + 8, material::fieldHeight)};
    case CT_MenuItem: {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (item && item->menuItemType == QStyleOptionMenuItem::Separator)
            return {base.width(), 17};
        return {base.width() + 24, std::max(base.height(), material::menuItemHeight)};
    }
    case CT_ItemViewItem: {
        const QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
        return {base.width(), std::max(base.height() + 12, material::menuItemHeight)};
    }
    case CT_ProgressBar: {
        const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
        if (bar && !bar->textVisible)
            return bar->state & State_Horizontal ? QSize(size.width(), 8) : QSize(8, size.height());
        break;
    }
    default:
        break;
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QRect MaterialStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const {
    if (element == SE_LineEditContents) {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        QRect rect = QProxyStyle::subElementRect(element, option, widget);
        if (frame && frame->lineWidth > 0)
            rect.adjust(10, 0, -10, 0);
        return rect;
    }
    if (element == SE_PushButtonFocusRect)
        return {};
    return QProxyStyle::subElementRect(element, option, widget);
}

QRect MaterialStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                    const QWidget* widget) const {
    if (control == CC_ComboBox) {
        const QRect r = option->rect;
        QRect result;
        switch (sub) {
        case SC_ComboBoxFrame:
            result = r;
            break;
        case SC_ComboBoxArrow:
            result = QRect(r.right() - 39, r.top(), 40, r.height());
            break;
        case SC_ComboBoxEditField:
            result = r.adjusted(16, 2, -40, -2);
            break;
        case SC_ComboBoxListBoxPopup:
            return r;
        default:
            return QProxyStyle::subControlRect(control, option, sub, widget);
        }
        return visualRect(option->direction, r, result);
    }
    if (control == CC_ScrollBar) {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!bar)
            return QProxyStyle::subControlRect(control, option, sub, widget);
        // No arrow buttons: the groove is the whole bar.
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const QRect r = bar->rect;
        const int length = horizontal ? r.width() : r.height();
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        int sliderLength = length;
        if (range > 0)
            sliderLength = int(qint64(bar->pageStep) * length / (range + bar->pageStep));
        sliderLength = std::clamp(sliderLength, std::min(length, pixelMetric(PM_ScrollBarSliderMin, bar, widget)),
                                  length);
        const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                  length - sliderLength, bar->upsideDown);
        const auto along = [&](int from, int size) {
            return horizontal ? QRect(r.left() + from, r.top(), size, r.height())
                              : QRect(r.left(), r.top() + from, r.width(), size);
        };
        QRect result;
        switch (sub) {
        case SC_ScrollBarGroove:
            result = r;
            break;
        case SC_ScrollBarSlider:
            result = along(start, sliderLength);
            break;
        case SC_ScrollBarSubPage:
            result = along(0, start);
            break;
        case SC_ScrollBarAddPage:
            result = along(start + sliderLength, length - start - sliderLength);
            break;
        default:
            return {};
        }
        return horizontal ? visualRect(bar->direction, r, result) : result;
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

void MaterialStyle::drawFocusRing(QPainter* painter, const QRectF& rect, double radius) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(scheme_.secondary, 2);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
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
    const QRectF shape = colours.border.alpha() ? container.adjusted(0.5, 0.5, -0.5, -0.5) : container;
    const QPainterPath path = roundedPath(shape, radius, corners, option.direction);
    painter->setPen(colours.border.alpha() ? QPen(colours.border, 1) : Qt::NoPen);
    painter->setBrush(colours.container);
    painter->drawPath(path);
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
    if (checkedSegment && iconSize.isEmpty())
        iconSize = QSize(material::iconSize, material::iconSize);
    const int spacing = iconSize.isEmpty() ? 0 : 8;
    const QFontMetrics metrics(option.fontMetrics);
    const int textWidth = option.text.isEmpty() ? 0 : metrics.horizontalAdvance(option.text);
    const int total = std::min(int(container.width()) - 16, iconSize.width() + spacing + textWidth);
    QRect content(int(container.center().x() - total / 2.0), int(container.top()), total, int(container.height()));
    content = visualRect(option.direction, option.rect, content);
    const bool rtl = option.direction == Qt::RightToLeft;

    if (!iconSize.isEmpty()) {
        QRect iconRect(rtl ? content.right() - iconSize.width() + 1 : content.left(),
                       content.top() + (content.height() - iconSize.height()) / 2, iconSize.width(),
                       iconSize.height());
        // A chosen segment shows a check mark in place of (or before) its icon.
        const QIcon icon = checkedSegment ? AppIcons::icon(Glyph::check, colours.content) : option.icon;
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
        const QString text = metrics.elidedText(option.text, Qt::ElideRight, std::max(textRect.width(), 0) + 1);
        painter->drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, text);
        painter->restore();
    }
}

void MaterialStyle::drawCheckBox(const QStyleOption& option, QPainter* painter) const {
    const bool enabled = option.state & State_Enabled;
    const bool on = option.state & State_On;
    const bool partial = option.state & State_NoChange;
    const QRectF box = QRectF(option.rect.x() + (option.rect.width() - material::checkboxSize) / 2.0,
                              option.rect.y() + (option.rect.height() - material::checkboxSize) / 2.0,
                              material::checkboxSize, material::checkboxSize);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (const double opacity = layerOpacity(option); opacity > 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(material::withOpacity(on ? scheme_.primary : scheme_.onSurface, opacity));
        painter->drawEllipse(box.center(), 15, 15);
    }
    const QColor disabled = material::withOpacity(scheme_.onSurface, 0.38);
    if (on || partial) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(enabled ? scheme_.primary : disabled);
        painter->drawRoundedRect(box, 2, 2);
        QPen mark(enabled ? scheme_.onPrimary : scheme_.surface, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        painter->setPen(mark);
        if (partial) {
            painter->drawLine(QPointF(box.left() + 4, box.center().y()), QPointF(box.right() - 4, box.center().y()));
        } else {
            QPainterPath check;
            check.moveTo(box.left() + 4, box.top() + 9.5);
            check.lineTo(box.left() + 7.5, box.top() + 13);
            check.lineTo(box.left() + 14, box.top() + 5.5);
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(check);
        }
    } else {
        painter->setPen(QPen(enabled ? scheme_.onSurfaceVariant : disabled, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
    }
    painter->restore();
    if (keyboardFocus(option))
        drawFocusRing(painter, box, 2);
}

void MaterialStyle::drawSwitch(const QStyleOption& option, QPainter* painter) const {
    const bool enabled = option.state & State_Enabled;
    const bool on = option.state & State_On;
    const QSizeF size = material::switchTrack;
    const QRectF track(option.rect.x() + (option.rect.width() - size.width()) / 2,
                       option.rect.y() + (option.rect.height() - size.height()) / 2, size.width(), size.height());
    const double radius = track.height() / 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor trackColour, borderColour, thumbColour;
    if (enabled) {
        trackColour = on ? scheme_.primary : scheme_.surfaceContainerHighest;
        borderColour = on ? scheme_.primary : scheme_.outline;
        thumbColour = on ? scheme_.onPrimary : (hovered(option) ? scheme_.onSurfaceVariant : scheme_.outline);
    } else {
        trackColour = on ? material::withOpacity(scheme_.onSurface, 0.12)
                         : material::withOpacity(scheme_.surfaceContainerHighest, 0.12);
        borderColour = material::withOpacity(scheme_.onSurface, 0.12);
        thumbColour = on ? scheme_.surface : material::withOpacity(scheme_.onSurface, 0.38);
    }
    painter->setPen(on ? Qt::NoPen : QPen(borderColour, 2));
    painter->setBrush(trackColour);
    painter->drawRoundedRect(on ? track : track.adjusted(1, 1, -1, -1), radius, radius);
    const QRectF thumb = material::switchThumb(track, on, pressed(option), option.direction == Qt::RightToLeft);
    if (const double opacity = layerOpacity(option); opacity > 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(material::withOpacity(on ? scheme_.primary : scheme_.onSurface, opacity));
        painter->drawEllipse(thumb.center(), 20, 20);
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(thumbColour);
    painter->drawEllipse(thumb);
    if (on && enabled) {
        // The check mark inside the thumb, in the track's colour.
        const auto c = thumb.center();
        QPen mark(scheme_.primary, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        painter->setPen(mark);
        painter->setBrush(Qt::NoBrush);
        QPainterPath check;
        check.moveTo(c.x() - 5, c.y());
        check.lineTo(c.x() - 1.5, c.y() + 3.5);
        check.lineTo(c.x() + 5, c.y() - 3);
        painter->drawPath(check);
    }
    painter->restore();
    if (keyboardFocus(option))
        drawFocusRing(painter, track, radius);
}

void MaterialStyle::drawRadio(const QStyleOption& option, QPainter* painter) const {
    const bool enabled = option.state & State_Enabled;
    const bool on = option.state & State_On;
    const QRectF box(option.rect.x() + (option.rect.width() - material::radioSize) / 2.0,
                     option.rect.y() + (option.rect.height() - material::radioSize) / 2.0, material::radioSize,
                     material::radioSize);
    const QColor disabled = material::withOpacity(scheme_.onSurface, 0.38);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (const double opacity = layerOpacity(option); opacity > 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(material::withOpacity(on ? scheme_.primary : scheme_.onSurface, opacity));
        painter->drawEllipse(box.center(), 16, 16);
    }
    const QColor colour = !enabled ? disabled : on ? scheme_.primary : scheme_.onSurfaceVariant;
    painter->setPen(QPen(colour, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(box.adjusted(1, 1, -1, -1));
    if (on) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        painter->drawEllipse(box.center(), 5, 5);
    }
    painter->restore();
    if (keyboardFocus(option))
        drawFocusRing(painter, box, box.height() / 2);
}

void MaterialStyle::drawField(const QStyleOption& option, QPainter* painter, const QWidget* widget) const {
    const bool enabled = option.state & State_Enabled;
    const bool focused = option.state & State_HasFocus;
    const bool error = widget && widget->property("materialError").toBool();
    QColor border = scheme_.outline;
    double width = 1;
    if (!enabled)
        border = material::withOpacity(scheme_.onSurface, 0.12);
    else if (error)
        border = scheme_.error;
    else if (focused)
        border = scheme_.primary;
    else if (hovered(option))
        border = scheme_.onSurface;
    if (enabled && focused)
        width = 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(border, width));
    painter->setBrush(Qt::NoBrush);
    const double inset = width / 2;
    painter->drawRoundedRect(QRectF(option.rect).adjusted(inset, inset, -inset, -inset), material::fieldRadius,
                             material::fieldRadius);
    painter->restore();
}

void MaterialStyle::drawToolButton(const QStyleOptionToolButton& option, QPainter* painter,
                                   const QWidget* widget) const {
    const bool on = option.state & State_On;
    const bool enabled = option.state & State_Enabled;
    const bool checkable = widget ? static_cast<const QToolButton*>(widget)->isCheckable() : false;
    const QRect r = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // The indicator: a pill behind the icon (navigation destinations) or a circle (icon buttons).
    const QSize iconSize = option.iconSize.isValid() ? option.iconSize : QSize(24, 24);
    const bool under = option.toolButtonStyle == Qt::ToolButtonTextUnderIcon && !option.text.isEmpty();
    const bool beside = option.toolButtonStyle == Qt::ToolButtonTextBesideIcon && !option.text.isEmpty();
    const int labelHeight = under ? option.fontMetrics.height() + 4 : 0;
    QRectF indicator;
    double radius = 0;
    if (beside) {
        indicator = QRectF(r).adjusted(2, 2, -2, -2);
        radius = indicator.height() / 2;
    } else if (checkable) {
        const double w = std::min(56.0, r.width() - 8.0);
        const double top = r.top() + (r.height() - labelHeight - 32) / 2.0;
        indicator = QRectF(r.left() + (r.width() - w) / 2, top, w, 32);
        radius = 16;
    } else {
        const double side = std::min({40.0, double(r.width()), double(r.height())});
        indicator = QRectF(r.left() + (r.width() - side) / 2, r.top() + (r.height() - side) / 2, side, side);
        radius = side / 2;
    }
    if (on && checkable) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(scheme_.secondaryContainer);
        painter->drawRoundedRect(indicator, radius, radius);
    }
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
        const QRect iconRect(int(indicator.center().x() - iconSize.width() / 2.0),
                             int(indicator.center().y() - iconSize.height() / 2.0), iconSize.width(),
                             iconSize.height());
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
    if (keyboardFocus(option))
        drawFocusRing(painter, indicator, radius);
}

void MaterialStyle::drawScrollBar(const QStyleOptionSlider& option, QPainter* painter, const QWidget* widget) const {
    const QRect slider = subControlRect(CC_ScrollBar, &option, SC_ScrollBarSlider, widget);
    if (option.minimum == option.maximum)
        return;
    const bool active = hovered(option) || (option.activeSubControls & SC_ScrollBarSlider);
    const double thickness = active ? 8 : 6;
    const bool horizontal = option.orientation == Qt::Horizontal;
    QRectF thumb = slider;
    if (horizontal)
        thumb = QRectF(slider.left() + 2, slider.center().y() - thickness / 2 + 0.5, slider.width() - 4, thickness);
    else
        thumb = QRectF(slider.center().x() - thickness / 2 + 0.5, slider.top() + 2, thickness, slider.height() - 4);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(material::withOpacity(scheme_.onSurfaceVariant, active ? 0.6 : 0.38));
    painter->drawRoundedRect(thumb, thickness / 2, thickness / 2);
    painter->restore();
}

void MaterialStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
    switch (element) {
    case PE_IndicatorCheckBox:
        if (material::kindOf(widget) == Kind::switchToggle)
            drawSwitch(*option, painter);
        else
            drawCheckBox(*option, painter);
        return;
    case PE_IndicatorItemViewItemCheck:
        drawCheckBox(*option, painter);
        return;
    case PE_IndicatorRadioButton:
        drawRadio(*option, painter);
        return;
    case PE_FrameFocusRect:
        return; // every control draws its own focus ring
    case PE_PanelLineEdit: {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (frame && frame->lineWidth > 0)
            drawField(*option, painter, widget);
        return;
    }
    case PE_FrameLineEdit:
        drawField(*option, painter, widget);
        return;
    case PE_PanelMenu:
    case PE_FrameMenu:
        if (element == PE_PanelMenu)
            painter->fillRect(option->rect, scheme_.surfaceContainer);
        return;
    case PE_PanelTipLabel: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(scheme_.inverseSurface);
        painter->drawRect(option->rect);
        painter->restore();
        return;
    }
    case PE_PanelItemViewItem: {
        const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        if (!item)
            break;
        if (item->backgroundBrush.style() != Qt::NoBrush)
            painter->fillRect(item->rect, item->backgroundBrush);
        if (item->state & State_Selected)
            painter->fillRect(item->rect, scheme_.secondaryContainer);
        if (hovered(*item))
            painter->fillRect(item->rect, material::withOpacity(scheme_.onSurface, 0.08));
        return;
    }
    case PE_Widget:
        if (qobject_cast<const QDialog*>(widget)) {
            painter->fillRect(option->rect, scheme_.surfaceContainerHigh);
            return;
        }
        break;
    case PE_IndicatorArrowDown:
    case PE_IndicatorArrowUp:
    case PE_IndicatorArrowLeft:
    case PE_IndicatorArrowRight: {
        const Glyph glyph = element == PE_IndicatorArrowDown ? Glyph::expandMore
                            : element == PE_IndicatorArrowUp ? Glyph::expandLess
                            : element == PE_IndicatorArrowLeft ? Glyph::chevronLeft
                                                               : Glyph::chevronRight;
        const QColor colour = option->state & State_Enabled ? scheme_.onSurfaceVariant
                                                            : material::withOpacity(scheme_.onSurface, 0.38);
        const int side = std::min({option->rect.width(), option->rect.height(), 24});
        QRect box(0, 0, side, side);
        box.moveCenter(option->rect.center());
        AppIcons::icon(glyph, colour).paint(painter, box);
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void MaterialStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
    switch (element) {
    case CE_PushButton:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            drawButton(*button, painter, widget);
            drawButtonLabel(*button, painter, widget);
            return;
        }
        break;
    case CE_PushButtonBevel:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            drawButton(*button, painter, widget);
            return;
        }
        break;
    case CE_PushButtonLabel:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            drawButtonLabel(*button, painter, widget);
            return;
        }
        break;
    case CE_ShapedFrame: {
        const Kind kind = material::kindOf(widget);
        if (kind == Kind::card || kind == Kind::outlinedCard) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            const bool outlined = kind == Kind::outlinedCard;
            painter->setPen(outlined ? QPen(scheme_.outlineVariant, 1) : Qt::NoPen);
            painter->setBrush(outlined ? scheme_.surface : scheme_.surfaceContainerHighest);
            const QRectF rect = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
            painter->drawRoundedRect(rect, material::cardRadius, material::cardRadius);
            painter->restore();
            return;
        }
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (frame && frame->frameShape == QFrame::StyledPanel) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(scheme_.outlineVariant, 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), material::fieldRadius,
                                     material::fieldRadius);
            painter->restore();
            return;
        }
        break;
    }
    case CE_MenuItem:
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            if (item->menuItemType == QStyleOptionMenuItem::Separator) {
                painter->fillRect(QRect(item->rect.left(), item->rect.center().y(), item->rect.width(), 1),
                                  scheme_.outlineVariant);
                return;
            }
            QStyleOptionMenuItem copy = *item;
            const QColor hover = material::blend(scheme_.surfaceContainer, scheme_.onSurface, 0.08);
            copy.palette.setColor(QPalette::Highlight, hover);
            copy.palette.setColor(QPalette::HighlightedText, scheme_.onSurface);
            copy.palette.setColor(QPalette::Window, scheme_.surfaceContainer);
            copy.palette.setColor(QPalette::Button, scheme_.surfaceContainer);
            copy.palette.setColor(QPalette::WindowText, scheme_.onSurface);
            copy.palette.setColor(QPalette::ButtonText, scheme_.onSurface);
            copy.palette.setColor(QPalette::Text, scheme_.onSurface);
            painter->fillRect(copy.rect, scheme_.surfaceContainer);
            if (copy.state & State_Selected && copy.state & State_Enabled)
                painter->fillRect(copy.rect, hover);
            copy.state &= ~State_Selected; // the layer above replaces Fusion's highlight
            copy.rect.adjust(8, 0, -8, 0);
            QProxyStyle::drawControl(element, &copy, painter, widget);
            return;
        }
        break;
    case CE_MenuEmptyArea:
    case CE_MenuBarEmptyArea:
        painter->fillRect(option->rect, scheme_.surfaceContainer);
        return;
    case CE_ItemViewItem:
        if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option)) {
            QStyleOptionViewItem copy = *item;
            copy.palette.setColor(QPalette::Highlight, scheme_.secondaryContainer);
            copy.palette.setColor(QPalette::HighlightedText, scheme_.onSecondaryContainer);
            copy.state &= ~State_HasFocus;
            QProxyStyle::drawControl(element, &copy, painter, widget);
            return;
        }
        break;
    case CE_ProgressBarGroove:
        if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option)) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(scheme_.secondaryContainer);
            QRectF track = bar->rect;
            track = QRectF(track.left(), track.center().y() - 2, track.width(), 4);
            painter->drawRoundedRect(track, 2, 2);
            painter->restore();
            return;
        }
        break;
    case CE_ProgressBarContents:
        if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option)) {
            const qint64 range = qint64(bar->maximum) - bar->minimum;
            if (range <= 0)
                return; // a busy bar shows its track only; the busy indicator widget animates
            const double fraction = std::clamp(double(qint64(bar->progress) - bar->minimum) / double(range), 0.0, 1.0);
            QRectF track = bar->rect;
            track = QRectF(track.left(), track.center().y() - 2, track.width(), 4);
            QRectF filled(track.left(), track.top(), track.width() * fraction, track.height());
            if (bar->direction == Qt::RightToLeft)
                filled.moveRight(track.right());
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(scheme_.primary);
            painter->drawRoundedRect(filled, 2, 2);
            painter->restore();
            return;
        }
        break;
    case CE_ProgressBarLabel:
        return;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void MaterialStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                       const QWidget* widget) const {
    switch (control) {
    case CC_ToolButton:
        if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
            button && (button->state & State_AutoRaise || (widget && static_cast<const QToolButton*>(widget)->autoRaise()))) {
            drawToolButton(*button, painter, widget);
            return;
        }
        break;
    case CC_ComboBox:
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            if (combo->frame)
                drawField(*combo, painter, widget);
            const QRect arrow = subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
            QRect box(0, 0, 24, 24);
            box.moveCenter(arrow.center());
            const QColor colour = combo->state & State_Enabled ? scheme_.onSurfaceVariant
                                                               : material::withOpacity(scheme_.onSurface, 0.38);
            AppIcons::icon(Glyph::arrowDropDown, colour).paint(painter, box);
            return;
        }
        break;
    case CC_ScrollBar:
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            drawScrollBar(*bar, painter, widget);
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}
