#pragma once

#include "features/proxy/widget/proxy_tile_delegate.h"

#include <QTableView>
#include <QTimer>

#include <functional>
#include <string>

class ProxyGridModel;

// The proxy tiles in a grid of 420 px columns and 72 px rows, painted by ProxyTileDelegate: one view for any
// number of outbounds. A tap or Enter/Space on a tile reports tileTapped with the part under the pointer (the
// keyboard always reports the row); a press held for 500 ms, a right click or the menu key reports tileHeld.
// The current tile follows its outbound through re-sorts and resets.
class ProxyGridView : public QTableView {
    Q_OBJECT
public:
    static constexpr int longPressMs = 500;
    static constexpr int endSpace = 140;

    ProxyGridView(ProxyGridModel* grid, ProxyTileDelegate* delegate, QWidget* parent = nullptr);

    ProxyGridModel* grid() const { return grid_; }
    ProxyTileDelegate* tileDelegate() const { return delegate_; }
    // Builds the widget of the resting header row; called whenever the rows are laid out anew.
    void setRestingHeader(std::function<QWidget*()> make, int height);
    void setRestingHeaderHeight(int height);
    // The animator of the tiles (the view keeps it informed of resizes and visibility).
    void setAnimator(ProxyTileAnimator* animator);
    ProxyTileAnimator* animator() const { return animator_; }
    // How many columns a viewport width holds (420 px columns unless set).
    void setColumnsFor(std::function<int(int width)> columnsFor) { columnsFor_ = std::move(columnsFor); }
    // The tile's cell rectangle for a tag (empty when not laid out), for tests.
    QRect tileRect(const QString& tag) const;
    // Room kept free at the trailing edge for buttons floating over the view: the tiles end before it.
    void setTrailingRoom(int width);
    int trailingRoom() const { return trailingRoom_; }

Q_SIGNALS:
    void tileTapped(const QString& tag, ProxyTileDelegate::Part part);
    void tileHeld(const QString& tag, ProxyTileDelegate::Part part);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void layOutRows();
    // The tag and the part under a point of the viewport; empty tag for none.
    std::pair<QString, ProxyTileDelegate::Part> hit(const QPoint& point) const;

    ProxyGridModel* grid_;
    ProxyTileDelegate* delegate_;
    ProxyTileAnimator* animator_ = nullptr;
    std::function<QWidget*()> makeHeader_;
    std::function<int(int)> columnsFor_;
    int headerHeight_ = 48;
    int trailingRoom_ = 0;
    QTimer hold_;
    QString pressedTag_;
    ProxyTileDelegate::Part pressedPart_ = ProxyTileDelegate::Part::none;
    QPoint pressedAt_;
    bool held_ = false;
    std::string currentTag_;
    std::vector<int> specialRows_;
};
