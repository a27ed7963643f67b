#pragma once

#include <QRect>

// Where the parts of one configuration editor row sit (rows are 30 pixels high and always left to right).
// Pure geometry: the widths of the texts come in, rectangles go out.
namespace json_row {

inline constexpr int rowHeight = 30;
inline constexpr int indentStep = 18;
inline constexpr int menuWidth = 24;
inline constexpr int caretBox = 10;
inline constexpr int fieldHeight = 18;
// An empty string value is a blank area this wide.
inline constexpr int emptyValueWidth = 400;
// Width limits of a field while it is edited.
inline constexpr int minFieldWidth = 20;
inline constexpr int maxKeyWidth = 100;
inline constexpr int maxNumberWidth = 80;
inline constexpr int maxValueWidth = 400;

enum class RowKind { object, list, value };

struct RowInput {
    RowKind kind = RowKind::value;
    int depth = 0;
    // The key text's width (or the index text's, for elements of a list).
    int keyWidth = 0;
    // Value rows: the colon text's and the value's widths. Containers: the summary's width.
    int colonWidth = 0;
    int valueWidth = 0;
    int summaryWidth = 0;
};

struct RowLayout {
    QRect menu;
    QRect caret;
    QRect key;
    QRect colon;
    QRect value;
    QRect summary;
    // The row's full width.
    int width = 0;
};

// 18 for the root, 18 more per level.
int indentOf(int depth);
RowLayout layoutRow(const RowInput& input);
// The field's rectangle while it is edited: at least 20 wide, at most the limit for its kind.
QRect editorRect(const QRect& field, int textWidth, int maxWidth);

} // namespace json_row
