/*
 * Receives Qt's painting requests and gives them the Material look. Three overrides cover simple
 * elements, whole controls and controls with sub-parts; each switches on the element, casts the
 * option to the type it needs and either paints from scheme_ or passes it to a draw method for
 * that control. Within a case, return means the element is finished, even if nothing was painted,
 * while break falls through to QProxyStyle at the end. A failed cast mostly takes that second
 * path, so unexpected options still get drawn.
 */
#include "core/theme/widget/material_style.h"

#include "core/theme/app_icons.h"
#include "core/theme/widget/material_style_paint.h"

#include <QDialog>
#include <QFrame>
#include <QPainter>
#include <QTableView>
#include <QToolButton>

using namespace material_paint;

void MaterialStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
    switch (element) {
    case PE_IndicatorCheckBox:
        // A switch arrives as an ordinary check box indicator; only the widget's kind tells the
        // two apart.
        if (material::kindOf(widget) == Kind::switchToggle)
            drawSwitch(*option, painter);
        else
            drawCheckBox(*option, painter);
        return;
    // The widget here is the item view, not a check box, so its kind is not consulted and items
    // get the check box look.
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
        // A line edit without a frame reports a line width of 0, as does the editor inside a combo
        // box. Drawing nothing avoids a second outline within the outer one.
        if (frame && frame->lineWidth > 0)
            drawField(*option, painter, widget);
        return;
    }
    case PE_FrameLineEdit:
        drawField(*option, painter, widget);
        return;
    case PE_PanelMenu:
    case PE_FrameMenu:
        // The panel request fills the background. The frame request paints nothing but still
        // returns, so the base style adds no border.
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
        // The order matters: the item's own background, then the selection that covers it, then
        // the 8% hover tint, through which both remain visible. hovered() is false for a disabled
        // item.
        if (item->backgroundBrush.style() != Qt::NoBrush)
            painter->fillRect(item->rect, item->backgroundBrush);
        if (item->state & State_Selected)
            painter->fillRect(item->rect, scheme_.secondaryContainer);
        if (hovered(*item))
            painter->fillRect(item->rect, material::withOpacity(scheme_.onSurface, 0.08));
        return;
    }
    case PE_PanelItemViewRow:
        // A table's cells paint their own chosen look (the proxy grid's rounded tiles): no square highlight
        // behind them, only the alternate rows' tint.
        if (qobject_cast<const QTableView*>(widget)) {
            // A plain row paints nothing and still returns, which keeps the base style's row
            // highlight away. Views other than tables leave the case by break and keep the base
            // look.
            const auto* row = qstyleoption_cast<const QStyleOptionViewItem*>(option);
            if (row && (row->features & QStyleOptionViewItem::Alternate))
                painter->fillRect(row->rect, option->palette.brush(QPalette::AlternateBase));
            return;
        }
        break;
    case PE_Widget:
        // Only dialogs get this background; other widgets go on to the base style.
        if (qobject_cast<const QDialog*>(widget)) {
            painter->fillRect(option->rect, scheme_.surfaceContainerHigh);
            return;
        }
        break;
    case PE_IndicatorArrowDown:
    case PE_IndicatorArrowUp:
    case PE_IndicatorArrowLeft:
    case PE_IndicatorArrowRight: {
        // The last branch needs no test, since the case labels let in just the four arrow
        // elements.
        const Glyph glyph = element == PE_IndicatorArrowDown ? Glyph::expandMore
                            : element == PE_IndicatorArrowUp ? Glyph::expandLess
                            : element == PE_IndicatorArrowLeft ? Glyph::chevronLeft
                                                               : Glyph::chevronRight;
        const QColor colour = option->state & State_Enabled ? scheme_.onSurfaceVariant
                                                            : material::withOpacity(scheme_.onSurface, 0.38);
        // The icon stays square, fits the rectangle and is never larger than 24: a 16 by 30
        // rectangle gives 16, a 40 by 40 one gives 24.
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
    // Background first, then the label on top of it. The two cases below serve callers that ask
    // for one part alone.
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
            // A 1-wide pen centred on a pixel boundary would blur over two pixels. Moving the
            // edges in by 0.5 makes the stroke cover exactly the outermost pixel row and column.
            const QRectF rect = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
            painter->drawRoundedRect(rect, material::cardRadius, material::cardRadius);
            painter->restore();
            return;
        }
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        // Styled panels that are not cards get an outline without a fill, so whatever lies behind
        // stays visible. Other frame shapes are left to the base style.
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
                // One pixel high, on the middle row and across the full width. It returns before
                // the copy below, as a separator has no text or hover state.
                painter->fillRect(QRect(item->rect.left(), item->rect.center().y(), item->rect.width(), 1),
                                  scheme_.outlineVariant);
                return;
            }
            // The option is const, so the changes go into a copy. The base style still lays out
            // text, icon, check mark and shortcut, and the palette makes it do so in the scheme's
            // colours.
            QStyleOptionMenuItem copy = *item;
            // An opaque mix instead of a translucent layer, because the same colour also serves as
            // the palette's Highlight.
            const QColor hover = material::blend(scheme_.surfaceContainer, scheme_.onSurface, 0.08);
            copy.palette.setColor(QPalette::Highlight, hover);
            copy.palette.setColor(QPalette::HighlightedText, scheme_.onSurface);
            copy.palette.setColor(QPalette::Window, scheme_.surfaceContainer);
            copy.palette.setColor(QPalette::Button, scheme_.surfaceContainer);
            copy.palette.setColor(QPalette::WindowText, scheme_.onSurface);
            copy.palette.setColor(QPalette::ButtonText, scheme_.onSurface);
            copy.palette.setColor(QPalette::Text, scheme_.onSurface);
            painter->fillRect(copy.rect, scheme_.surfaceContainer);
            // A disabled item can be selected with the keyboard or mouse, but shows no hover
            // layer.
            if (copy.state & State_Selected && copy.state & State_Enabled)
                painter->fillRect(copy.rect, hover);
            copy.state &= ~State_Selected; // the layer above replaces Fusion's highlight
            // Must follow the fills above: they cover the full width, and only the content moves
            // in. In a 200-wide item the base style lays out its content in the middle 184 pixels.
            copy.rect.adjust(8, 0, -8, 0);
            // Calls the base class directly; going through this class's own drawControl would
            // enter this case again and inset the item each time.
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
            // The base style draws the item's text, icon and check box, with selected text in
            // HighlightedText. It asks for the background through the proxy, which leads back to
            // PE_PanelItemViewItem in drawPrimitive.
            QStyleOptionViewItem copy = *item;
            copy.palette.setColor(QPalette::Highlight, scheme_.secondaryContainer);
            copy.palette.setColor(QPalette::HighlightedText, scheme_.onSecondaryContainer);
            // Without the focus flag the base style has no reason to mark the current cell.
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
            // A 4-pixel strip around the middle: a bar 20 high starting at 0 has its track from 8
            // to 12. The contents case repeats this sum, and the two must agree for the fill to
            // lie on the track.
            track = QRectF(track.left(), track.center().y() - 2, track.width(), 4);
            painter->drawRoundedRect(track, 2, 2);
            painter->restore();
            return;
        }
        break;
    case CE_ProgressBarContents:
        if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option)) {
            // Widened before subtracting, since a range from a negative minimum to a large maximum
            // can overflow int.
            const qint64 range = qint64(bar->maximum) - bar->minimum;
            if (range <= 0)
                return; // a busy bar shows its track only; the busy indicator widget animates
            // Progress 50 in a range of 0 to 200 gives 0.25, or 75 pixels of a 300-wide track. The
            // clamp catches values outside the range, such as the minimum less one that a reset
            // progress bar reports.
            const double fraction = std::clamp(double(qint64(bar->progress) - bar->minimum) / double(range), 0.0, 1.0);
            QRectF track = bar->rect;
            track = QRectF(track.left(), track.center().y() - 2, track.width(), 4);
            QRectF filled(track.left(), track.top(), track.width() * fraction, track.height());
            // moveRight keeps the width and shifts the strip: 75 pixels of a 300-wide track
            // starting at 0 then run from 225 to 300.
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
    // Returning without painting leaves the bar without its percentage text.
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
        // Tested before the auto-raise case, so a text tool button keeps this look even when it is
        // also auto-raised.
        if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
            tool && material::kindOf(widget) == Kind::text) {
            // A text tool button (one that opens a menu, say) looks like a text push button.
            QStyleOptionButton button;
            // Assigning through the base type copies the fields all options share, such as state,
            // rectangle, palette and direction. Text, icon and icon size are declared separately
            // in both option types and need copying one by one.
            static_cast<QStyleOption&>(button) = *tool;
            button.text = tool->text;
            button.icon = tool->icon;
            button.iconSize = tool->iconSize;
            drawButton(button, painter, widget);
            drawButtonLabel(button, painter, widget);
            return;
        }
        // Auto-raise may be set in the option's state or on the widget. The cast is unchecked, so
        // a widget passed with CC_ToolButton has to be a QToolButton. Buttons that are not
        // auto-raised go to the base style.
        if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
            button && (button->state & State_AutoRaise || (widget && static_cast<const QToolButton*>(widget)->autoRaise()))) {
            drawToolButton(*button, painter, widget);
            return;
        }
        break;
    case CC_ComboBox:
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            // A frameless combo box shows its arrow alone. The current text is not painted here:
            // Qt requests it as CE_ComboBoxLabel, which drawControl leaves to the base style.
            if (combo->frame)
                drawField(*combo, painter, widget);
            const QRect arrow = subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
            // The icon is 24 pixels square whatever the arrow area's size; only its centre comes
            // from that area.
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
    case CC_Slider:
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            drawSlider(*slider, painter, widget);
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}
