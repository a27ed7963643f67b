#pragma once

// State tests and button geometry shared by the files that paint MaterialStyle's control families.

#include "core/theme/material_metrics.h"
#include "core/theme/widget/material_controls.h"

#include <QStyle>
#include <QStyleOption>

namespace material_paint {

using material::Kind;

constexpr int touchMargin = 4; // around a 40-high button, up to the 48 px target; the focus ring draws here

inline bool isSegment(Kind kind) {
    return kind == Kind::segmentOnly || kind == Kind::segmentFirst || kind == Kind::segmentMiddle ||
           kind == Kind::segmentLast;
}

inline bool keyboardFocus(const QStyleOption& option) {
    return (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange);
}

inline bool hovered(const QStyleOption& option) {
    return (option.state & QStyle::State_MouseOver) && (option.state & QStyle::State_Enabled);
}

inline bool pressed(const QStyleOption& option) {
    return option.state & QStyle::State_Sunken;
}

inline double layerOpacity(const QStyleOption& option) {
    if (!(option.state & QStyle::State_Enabled))
        return 0;
    return material::stateLayerOpacity(hovered(option), keyboardFocus(option), pressed(option));
}

inline Kind effectiveKind(const QWidget* widget, const QStyleOptionButton& option) {
    const Kind kind = material::kindOf(widget);
    if (kind != Kind::standard)
        return kind;
    return (option.features & QStyleOptionButton::DefaultButton) ? Kind::filled : Kind::outlined;
}

} // namespace material_paint
