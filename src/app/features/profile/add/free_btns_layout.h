#pragma once

#include <QRect>

// Where the free-profile grid puts its tiles, without widgets: a margin of 16 on the top and the sides, tiles 72
// high with gaps of 8 both ways, two columns on a window wider than 456 when more than one entry is listed.
namespace free_btns_layout {

inline constexpr int margin = 16;
inline constexpr int tileHeight = 72;
inline constexpr int spacing = 8;
inline constexpr int twoColumnsAbove = 456;

int columns(int windowWidth, int count);
// The tile of entry `index` in a view `viewWidth` wide, mirrored in a right-to-left layout; y from the content's top.
QRect tileRect(int index, int viewWidth, int columns, bool rightToLeft);
// The height of the whole grid, top margin included.
int contentHeight(int count, int columns);
// The entry whose tile holds the point, -1 for none.
int indexAt(QPoint point, int count, int viewWidth, int columns, bool rightToLeft);

} // namespace free_btns_layout
