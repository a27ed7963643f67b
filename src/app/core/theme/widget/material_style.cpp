/*
 * Supplies the measuring half of the style: metrics, hints, content sizes and sub-rectangles
 * layered over Fusion, along with installing the style and preparing widgets for it. A widget's
 * kind, read from its property, steers the sizes of buttons and indicators, and requests not
 * handled here go to the base style. The touch margins added to button sizes are taken off again
 * when the button is painted, so both sides must change together. The scheme is the state that
 * painting depends on; the sizes do not read it.
 */
#include "core/theme/widget/material_style.h"

#include "core/theme/app_theme.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/widget/material_style_paint.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyleFactory>
#include <QToolButton>

using namespace material_paint;

MaterialStyle::MaterialStyle(const ColorScheme& scheme)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    , scheme_(scheme) {
    setObjectName(QStringLiteral("material"));
}

MaterialStyle* MaterialStyle::install() {
    // A repeated call keeps the existing instance and its scheme. Replacing it would make Qt
    // delete the old style and leave pointers from earlier calls dangling.
    if (auto* current = qobject_cast<MaterialStyle*>(QApplication::style()))
        return current;
    auto* style = new MaterialStyle;
    QApplication::setStyle(style); // the application owns it
    return style;
}

void MaterialStyle::installPlatformTheme(const QString& languageCode) {
    AppTheme theme;
    theme.fontFamily = AppTheme::fontFamilyFor(languageCode);
    const ThemeData data = platformBrightness() == Brightness::dark ? theme.darkTheme() : theme.lightTheme();
    QFont font = QApplication::font();
    font.setFamilies({data.fontFamily});
    QApplication::setFont(font);
    // Switching the application style can reset the palette to defaults, so the palette is set
    // after install().
    install()->setScheme(data.scheme);
    QApplication::setPalette(data.palette);
}

void MaterialStyle::setScheme(const ColorScheme& scheme) {
    if (scheme_ == scheme)
        return;
    scheme_ = scheme;
    // The sizes do not depend on colours, so a repaint is enough and no layout is redone. update()
    // only schedules the painting, by which time the new scheme is stored.
    for (auto* widget : QApplication::allWidgets())
        widget->update();
}

void MaterialStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    // Qt repaints a widget on mouse enter and leave when this attribute is set; without it, hover
    // feedback would wait for some other repaint.
    if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
        qobject_cast<QComboBox*>(widget) || qobject_cast<QScrollBar*>(widget) || qobject_cast<QSlider*>(widget))
        widget->setAttribute(Qt::WA_Hover);
    // An item view paints its rows on the viewport, so the viewport is what needs the hover
    // repaints.
    if (auto* view = qobject_cast<QAbstractItemView*>(widget))
        view->viewport()->setAttribute(Qt::WA_Hover);
    // The weight is set on the widget rather than while painting, so that the label is measured
    // and drawn with the same metrics.
    if (qobject_cast<QPushButton*>(widget) || qobject_cast<QToolButton*>(widget)) {
        QFont font = widget->font();
        font.setWeight(QFont::Medium);
        widget->setFont(font);
    }
    // Makes Qt ask the style for the dialog's background instead of just filling it from the
    // palette.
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
    // kindOf accepts null, so an indicator measured without a widget gets the check box size.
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
    // A pressed button keeps its label in place.
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
        return 0;
    case PM_ScrollBarExtent:
        return 10;
    // The shortest scroll bar slider; subControlRect lowers it further when the bar itself is
    // shorter.
    case PM_ScrollBarSliderMin:
        return 32;
    case PM_MenuPanelWidth:
    case PM_MenuHMargin:
        return 0;
    case PM_MenuVMargin:
        return 8;
    case PM_ToolTipLabelFrameWidth:
        return 6;
    case PM_SliderThickness:
    case PM_SliderControlThickness:
        return 44; // the 20-pixel handle inside its 44-pixel target
    case PM_SliderLength:
        return 20;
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
        // Room for the mark is reserved while the segment is still unchecked, so choosing it does
        // not change its width. With an 18-pixel icon, a label 60 wide counts as 60 + 18 + 8 = 86
        // before padding. A segment with its own icon needs no extra, since the mark takes the
        // icon's place.
        const bool markRoom = isSegment(kind) && !hasIcon && push && push->isCheckable();
        const QSize content = markRoom ? size + QSize(material::iconSize + 8, 0) : size;
        const QSize container = material::buttonSize(content, kind, hasIcon || markRoom);
        // Neighbouring segments must touch, so they get the touch margin above and below but not
        // at the sides; buttonContainer relies on this.
        if (isSegment(kind))
            return {container.width(), container.height() + 2 * touchMargin};
        return container + QSize(2 * touchMargin, 2 * touchMargin);
    }
    case CT_ToolButton: {
        const Kind kind = material::kindOf(widget);
        if (kind != Kind::text)
            break;
        // Drawn as a text push button: the same padding around its label.
        const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        // A text-only tool button may still carry an icon, which is not shown and must not widen
        // the padding.
        const bool hasIcon = tool && !tool->icon.isNull() && tool->toolButtonStyle != Qt::ToolButtonTextOnly;
        return material::buttonSize(size, kind, hasIcon) + QSize(2 * touchMargin, 2 * touchMargin);
    }
    case CT_LineEdit: {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        // A line width of 0 means a frameless edit, such as one embedded in another control; it
        // keeps the base size.
        if (frame && frame->lineWidth > 0)
            return {size.width() + 24, std::max(size.height(), material::fieldHeight)};
        break;
    }
    case CT_ComboBox:
        // The 56 pixels are the 16 before the text and the 40 for the arrow that subControlRect
        // sets aside.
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
        // Without text the bar is 8 pixels thick across its direction; with text the base style
        // decides.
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
        // Moves the text 10 pixels further in on both sides, using part of the 24 added for
        // CT_LineEdit.
        if (frame && frame->lineWidth > 0)
            rect.adjust(10, 0, -10, 0);
        return rect;
    }
    // An empty rectangle, because drawButton puts its focus ring around the container instead.
    if (element == SE_PushButtonFocusRect)
        return {};
    return QProxyStyle::subElementRect(element, option, widget);
}

QRect MaterialStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                    const QWidget* widget) const {
    if (control == CC_ComboBox) {
        // The cases work in left-to-right coordinates and visualRect mirrors the result at the end
        // for right-to-left layouts.
        const QRect r = option->rect;
        QRect result;
        switch (sub) {
        case SC_ComboBoxFrame:
            result = r;
            break;
        case SC_ComboBoxArrow:
            // QRect::right() is the last pixel inside, hence 39 for a width of 40: in a box
            // spanning 0 to 199 the arrow covers 160 to 199 and the edit field ends at 159.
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
        // Widened to 64 bits because the difference of two ints, and the product with the length
        // below, can overflow an int.
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        int sliderLength = length;
        // The slider takes the visible share of the content: a page of 100, a range of 300 and a
        // length of 400 give 100 * 400 / 400 = 100. With no range it fills the bar.
        if (range > 0)
            sliderLength = int(qint64(bar->pageStep) * length / (range + bar->pageStep));
        // The inner min keeps the lower bound from exceeding the upper one, which std::clamp
        // requires: a bar of 20 gives bounds of 20 and 20.
        sliderLength = std::clamp(sliderLength, std::min(length, pixelMetric(PM_ScrollBarSliderMin, bar, widget)),
                                  length);
        // The slider travels over what its own length leaves free. In the example above that is
        // 300, so position 150 of 300 starts at 150.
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
            // The sub-page, slider and add-page areas join without gaps or overlap and together
            // cover the whole length.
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
