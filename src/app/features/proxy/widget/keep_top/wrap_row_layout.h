/*
 * A Qt layout that owns its items and whose height follows from its width.
 */
#pragma once

#include <QLayout>
#include <QList>

// Lays its items out left to right (in reading order), wrapping to new lines, with one gap both ways.
class WrapRowLayout final : public QLayout {
public:
    explicit WrapRowLayout(QWidget* parent = nullptr, int gap = 6) : QLayout(parent), gap_(gap) {}
    ~WrapRowLayout() override;

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    // QList::value gives null outside the list, which QLayout expects of itemAt.
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // Only the width matters here: arrange measures without moving an item.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Returns the height used, margins included; items are moved only when place is true.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> items_;
    int gap_;
};
