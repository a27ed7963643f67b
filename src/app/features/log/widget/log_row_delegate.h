#pragma once

#include <QStyledItemDelegate>

// Paints a log row: the level's short name in its colour, the logger (elided) and the time of day on the first
// line, the message on the second, and a divider indented by 16. Rows have one fixed height, so the view lays out
// thousands of them without measuring each.
class LogRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
