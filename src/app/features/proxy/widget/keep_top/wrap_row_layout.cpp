/*
 * Places items in rows and starts a new row when the next one does not fit. Measuring and placing
 * share one walk over the items, so the reported height agrees with the real rows.
 */
#include "features/proxy/widget/keep_top/wrap_row_layout.h"

#include <QWidget>

#include <algorithm>

WrapRowLayout::~WrapRowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

QLayoutItem* WrapRowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size())
        return nullptr;
    return items_.takeAt(index);
}

// The widest and the tallest item set the minimum, since a row can hold a single item.
QSize WrapRowLayout::minimumSize() const {
    QSize size;
    for (const auto* item : items_)
        size = size.expandedTo(item->minimumSize());
    const auto margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void WrapRowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapRowLayout::arrange(const QRect& rect, bool place) const {
    const auto margins = contentsMargins();
    const QRect area = rect.adjusted(margins.left(), margins.top(), -margins.right(), -margins.bottom());
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int x = 0;
    int y = area.y();
    int lineHeight = 0;
    for (auto* item : items_) {
        if (item->widget() && item->widget()->isHidden())
            continue;
        const QSize hint = item->sizeHint();
        // With width 100, gap 6 and items 40 wide, the third would start at 92 and wraps. An item
        // at x 0 stays, however wide, so no row is left empty.
        if (x > 0 && x + hint.width() > area.width()) {
            x = 0;
            y += lineHeight + gap_;
            lineHeight = 0;
        }
        if (place) {
            // QRect::right() is x + width - 1, hence the + 1.
            const int left = rtl ? area.right() - x - hint.width() + 1 : area.x() + x;
            item->setGeometry(QRect(QPoint(left, y), hint));
        }
        x += hint.width() + gap_;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y() + margins.bottom();
}
