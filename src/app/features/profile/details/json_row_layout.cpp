/*
 * Walks a cursor x from left to right and cuts one rectangle per part, by one branch for value
 * rows and another for containers; the parts a branch skips stay null.
 */
#include "features/profile/details/json_row_layout.h"

#include <algorithm>

namespace json_row {

int indentOf(int depth) { return indentStep * (depth + 1); }

RowLayout layoutRow(const RowInput& input) {
    RowLayout out;
    // (30 - 18) / 2 puts fields 6 below the row's top.
    constexpr int fieldTop = (rowHeight - fieldHeight) / 2;
    const auto field = [](int x, int width) { return QRect(x, fieldTop, width, fieldHeight); };
    int x = 10;
    out.menu = QRect(x, (rowHeight - menuWidth) / 2, menuWidth, menuWidth);
    x += menuWidth;
    if (input.kind == RowKind::value) {
        // 20 equals the caret's 10 plus its gap of 10, so keys at one depth line up: at depth 0
        // both kinds start at 10 + 24 + 18 + 20 = 72.
        x += indentOf(input.depth) + 20;
        out.key = field(x, input.keyWidth);
        x += input.keyWidth;
        out.colon = field(x, input.colonWidth);
        x += input.colonWidth + 5;
        out.value = field(x, input.valueWidth);
        x += input.valueWidth + 5;
    } else {
        x += indentOf(input.depth);
        out.caret = QRect(x, (rowHeight - caretBox) / 2, caretBox, caretBox);
        x += caretBox + 10;
        out.key = field(x, input.keyWidth);
        x += input.keyWidth + 5;
        out.summary = field(x, input.summaryWidth);
        x += input.summaryWidth + 5;
    }
    out.width = x;
    return out;
}

QRect editorRect(const QRect& field, int textWidth, int maxWidth) {
    QRect rect = field;
    // clamp needs maxWidth to be at least 20.
    rect.setWidth(std::clamp(textWidth, minFieldWidth, maxWidth));
    return rect.adjusted(-2, -3, 2, 3);
}

} // namespace json_row
