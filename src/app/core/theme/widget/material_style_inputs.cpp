/*
 * Paints the controls a user sets: check boxes, switches, radio buttons, field outlines, scroll
 * bars and sliders. drawPrimitive and drawComplexControl choose the method, which derives its
 * geometry from the option, takes its colours from scheme_ and changes nothing in the style. Later
 * shapes cover earlier ones, so the order of the drawing calls decides the look. Each method
 * brackets its work with save() and restore(); focus rings come after restore(), so they start
 * from the caller's painter state.
 */
#include "core/theme/widget/material_style.h"

#include "core/theme/widget/material_style_paint.h"

#include <QPainter>
#include <QPainterPath>

using namespace material_paint;

void MaterialStyle::drawCheckBox(const QStyleOption& option, QPainter* painter) const {
    const bool enabled = option.state & State_Enabled;
    const bool on = option.state & State_On;
    const bool partial = option.state & State_NoChange;
    // Centres the box in the option's rectangle. Dividing by 2.0 keeps the half pixel when the
    // leftover is odd: 5 spare pixels put 2.5 on either side.
    const QRectF box = QRectF(option.rect.x() + (option.rect.width() - material::checkboxSize) / 2.0,
                              option.rect.y() + (option.rect.height() - material::checkboxSize) / 2.0,
                              material::checkboxSize, material::checkboxSize);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // layerOpacity gives 0 for a disabled control, so it gets no layer. The layer goes down before
    // the box, which would otherwise be tinted by it.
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
        // Tested before the check mark, so an option carrying both State_NoChange and State_On
        // shows the dash.
        if (partial) {
            painter->drawLine(QPointF(box.left() + 4, box.center().y()), QPointF(box.right() - 4, box.center().y()));
        } else {
            QPainterPath check;
            // The corner points are fixed pixel offsets from the box, not fractions of
            // checkboxSize, so another size needs new offsets to keep the mark centred.
            check.moveTo(box.left() + 4, box.top() + 9.5);
            check.lineTo(box.left() + 7.5, box.top() + 13);
            check.lineTo(box.left() + 14, box.top() + 5.5);
            // drawPath fills open paths too. With the box's brush still set, the area between the
            // strokes would be painted a second time, which shows when the disabled colour is
            // translucent.
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(check);
        }
    } else {
        painter->setPen(QPen(enabled ? scheme_.onSurfaceVariant : disabled, 2));
        painter->setBrush(Qt::NoBrush);
        // The 2-wide pen straddles its path, so insetting by 1 keeps the whole stroke inside the
        // box and the empty box as large as the filled one.
        painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
    }
    painter->restore();
    // Needs State_KeyboardFocusChange as well as focus; focus alone draws no ring.
    if (keyboardFocus(option))
        drawFocusRing(painter, box, 2);
}

// Paints from the bottom up: track, state layer, thumb, check mark. The layer surrounds the thumb
// rather than the whole control, so here it has to follow the track instead of coming first.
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
    // A switch that is on has no border and fills the full track. One that is off has a 2-wide
    // border, so its rectangle shrinks by 1 to keep the stroke inside.
    painter->setPen(on ? Qt::NoPen : QPen(borderColour, 2));
    painter->setBrush(trackColour);
    // The radius is half the full track's height, slightly more than half the inset one; Qt caps
    // it, so the ends stay round.
    painter->drawRoundedRect(on ? track : track.adjusted(1, 1, -1, -1), radius, radius);
    // The layer and the check mark are placed from this rectangle's centre, so they follow the
    // thumb through checked, pressed and right-to-left states.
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
        // Offsets from the thumb's centre: 3.5 right and down, then 6.5 right and up, so both
        // strokes run at 45 degrees.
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
    // Disabled is tested first, so a disabled button is grey whether chosen or not. Ring and dot
    // share this colour.
    const QColor colour = !enabled ? disabled : on ? scheme_.primary : scheme_.onSurfaceVariant;
    painter->setPen(QPen(colour, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(box.adjusted(1, 1, -1, -1));
    if (on) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        // A dot 10 pixels across. The pen is off, since a 2-wide outline would make it 12.
        painter->drawEllipse(box.center(), 5, 5);
    }
    painter->restore();
    if (keyboardFocus(option))
        drawFocusRing(painter, box, box.height() / 2);
}

// Draws the outline only and leaves the background as it is. Line edits and combo boxes both come
// here, so they share the same error, focus and hover looks.
void MaterialStyle::drawField(const QStyleOption& option, QPainter* painter, const QWidget* widget) const {
    const bool enabled = option.state & State_Enabled;
    const bool focused = option.state & State_HasFocus;
    // A widget without the property, or no widget at all, counts as having no error. Setting a
    // dynamic property does not repaint by itself, so whoever changes it must also update the
    // widget.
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
    // Kept apart from the colour choice so that a focused field in error still gets the thick
    // line, in the error colour.
    if (enabled && focused)
        width = 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(border, width));
    painter->setBrush(Qt::NoBrush);
    // Half the pen width puts the stroke's outer edge on the option's rectangle for both widths:
    // 0.5 for a 1-wide line, 1 for a 2-wide one. Focus thickens the line inwards.
    const double inset = width / 2;
    painter->drawRoundedRect(QRectF(option.rect).adjusted(inset, inset, -inset, -inset), material::fieldRadius,
                             material::fieldRadius);
    painter->restore();
}
void MaterialStyle::drawScrollBar(const QStyleOptionSlider& option, QPainter* painter, const QWidget* widget) const {
    const QRect slider = subControlRect(CC_ScrollBar, &option, SC_ScrollBarSlider, widget);
    // An empty range has nothing to scroll, so no thumb is drawn. Otherwise the thumb is all that
    // appears: no groove, no arrows.
    if (option.minimum == option.maximum)
        return;
    const bool active = hovered(option) || (option.activeSubControls & SC_ScrollBarSlider);
    const double thickness = active ? 8 : 6;
    const bool horizontal = option.orientation == Qt::Horizontal;
    QRectF thumb = slider;
    // QRect's centre is a whole pixel, and 0.5 moves it to that pixel's middle: a 13-high slider
    // at 0 has centre 6 and true middle 6.5. The thumb also stops 2 pixels short of either end.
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

void MaterialStyle::drawSlider(const QStyleOptionSlider& option, QPainter* painter, const QWidget* widget) const {
    const bool enabled = option.state & State_Enabled;
    const bool horizontal = option.orientation == Qt::Horizontal;
    const QRect groove = subControlRect(CC_Slider, &option, SC_SliderGroove, widget);
    const QRectF handle = subControlRect(CC_Slider, &option, SC_SliderHandle, widget);
    const QPointF centre = handle.center();
    const QColor active = enabled ? scheme_.primary : material::withOpacity(scheme_.onSurface, 0.38);
    const QColor inactive = enabled ? scheme_.secondaryContainer : material::withOpacity(scheme_.onSurface, 0.12);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // The track: the chosen part in the primary colour up to the handle, the rest in the secondary container.
    QRectF track = horizontal ? QRectF(groove.left(), centre.y() - 2, groove.width(), 4)
                              : QRectF(centre.x() - 2, groove.top(), 4, groove.height());
    // The whole track is painted first and the chosen part over it, so the unchosen part needs no
    // rectangle of its own.
    painter->setBrush(inactive);
    painter->drawRoundedRect(track, 2, 2);
    QRectF chosen = track;
    if (horizontal) {
        // Right-to-left layout and upsideDown each flip the filled side, and together they cancel
        // out. Left-to-right with upsideDown set fills from the right; right-to-left with it set
        // fills from the left.
        const bool fromRight = (option.direction == Qt::RightToLeft) != option.upsideDown;
        if (fromRight)
            chosen.setLeft(centre.x());
        else
            chosen.setRight(centre.x());
    } else {
        chosen.setTop(centre.y());
    }
    painter->setBrush(active);
    painter->drawRoundedRect(chosen, 2, 2);
    // The handle: a 20-pixel disc with the state layer around it.
    if (const double opacity = layerOpacity(option); opacity > 0) {
        painter->setBrush(material::withOpacity(scheme_.primary, opacity));
        painter->drawEllipse(centre, 20, 20);
    }
    // Sets the brush again because the state layer may have replaced it. The disc comes last and
    // covers the end of the chosen track, which stops at its centre.
    painter->setBrush(active);
    painter->drawEllipse(centre, 10, 10);
    painter->restore();
    if (keyboardFocus(option))
        drawFocusRing(painter, QRectF(centre - QPointF(10, 10), QSizeF(20, 20)), 10);
}
