#pragma once

#include <QColor>
#include <QRectF>
#include <QSize>

// The shapes and sizes of the controls, as pure functions the control style paints from (logical pixels).
namespace material {

// What a push button looks like. Buttons name their kind with setKind (core/theme/widget/material_controls.h).
enum class Kind {
    standard, // no kind named: filled when it is the dialog's default button, else outlined
    filled,
    tonal,
    outlined,
    text,
    danger, // filled in the error colour
    chip,
    segmentOnly,
    segmentFirst,
    segmentMiddle,
    segmentLast,
    switchToggle, // a QCheckBox drawn as a switch
    card,          // a QFrame drawn as a filled card
    outlinedCard,  // a QFrame drawn as an outlined card
};

inline constexpr int buttonHeight = 40;
inline constexpr int chipHeight = 32;
inline constexpr int fieldHeight = 48;
inline constexpr int menuItemHeight = 40;
inline constexpr int iconSize = 18;
inline constexpr int checkboxSize = 18;
inline constexpr int radioSize = 20;
inline constexpr QSize switchTrack{52, 32};
inline constexpr int cardRadius = 12;
inline constexpr int fieldRadius = 4;
inline constexpr int chipRadius = 8;
inline constexpr int menuRadius = 4;
inline constexpr int focusRingWidth = 3;
inline constexpr int focusRingOffset = 2;

// The size of a button around content of the given size: 40 high, 24 at each side (16 at the icon's side, 12 for
// text buttons and 16 for chips), never narrower than 48 (a finger's width) nor lower than the content.
QSize buttonSize(QSize content, Kind kind, bool hasIcon);

// The corner radius of a button of a kind and height: full pills for buttons, 8 for chips, none at the inner
// edges of segments (see segmentCorners).
double cornerRadius(Kind kind, double height);

// Which corners of a segment are round: leading and trailing, in reading order.
struct Corners {
    bool leading = true;
    bool trailing = true;
};
Corners segmentCorners(Kind kind);

// The switch's thumb: 16 across when off, 24 when on, 28 while pressed; centred 16 from the off end (the leading
// end, the trailing one in right-to-left layouts) or from the on end.
QRectF switchThumb(const QRectF& track, bool on, bool pressed, bool rightToLeft);

// The opacity of the state layer over a control's container: 10 % pressed or focused, 8 % hovered, else none.
double stateLayerOpacity(bool hovered, bool focused, bool pressed);

// base with overlay painted over it at opacity.
QColor blend(const QColor& base, const QColor& overlay, double opacity);

// color with its alpha multiplied by opacity.
QColor withOpacity(QColor color, double opacity);

} // namespace material
