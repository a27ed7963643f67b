/*
 * Pure arithmetic for the tile grid: tileRect places a tile from its index, and indexAt tests a
 * point against those same rectangles.
 */
#include "features/profile/add/free_btns_layout.h"

#include <algorithm>

namespace free_btns_layout {

int columns(int windowWidth, int count) {
    return windowWidth > twoColumnsAbove && count > 1 ? 2 : 1;
}

QRect tileRect(int index, int viewWidth, int columns, bool rightToLeft) {
    columns = std::max(1, columns);
    // Whole pixels: width 500 with two columns gives (500 - 32 - 8) / 2 = 230, at x 16 and 254.
    const int width = std::max(0, (viewWidth - 2 * margin - (columns - 1) * spacing) / columns);
    const int column = index % columns;
    const int row = index / columns;
    int x = margin + column * (width + spacing);
    if (rightToLeft)
        x = viewWidth - x - width;
    return {x, margin + row * (tileHeight + spacing), width, tileHeight};
}

int contentHeight(int count, int columns) {
    if (count <= 0)
        return margin;
    // Rounds up, so 3 entries in 2 columns make 2 rows and 16 + 144 + 8 = 168.
    const int rows = (count + std::max(1, columns) - 1) / std::max(1, columns);
    return margin + rows * tileHeight + (rows - 1) * spacing;
}

int indexAt(QPoint point, int count, int viewWidth, int columns, bool rightToLeft) {
    for (int i = 0; i < count; ++i) {
        if (tileRect(i, viewWidth, columns, rightToLeft).contains(point))
            return i;
    }
    return -1;
}

} // namespace free_btns_layout
