/*
 * Shows the grid model as a table of tiles and turns mouse and key input into taps and holds. A
 * resize picks the number of columns; if that resets the model, rowsLaidOut leads to layOutRows(),
 * which sets the spans, heights and header widget again. A left press records a tag and tile part
 * and starts a timer: if it runs out the tile is held, and if the button is released first on the
 * same part it is tapped. Tiles are remembered by tag, as rows can move in between.
 */
#include "features/proxy/widget/proxy_grid_view.h"

#include "features/proxy/model/proxy_list_model.h"
#include "features/proxy/model/proxy_tile_look.h"
#include "features/proxy/widget/proxy_grid_model.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <tuple>

ProxyGridView::ProxyGridView(ProxyGridModel* grid, ProxyTileDelegate* delegate, QWidget* parent)
    : QTableView(parent)
    , grid_(grid)
    , delegate_(delegate) {
    setObjectName(QStringLiteral("proxyGrid"));
    setModel(grid_);
    setItemDelegate(delegate_);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Fixed only stops the user from resizing rows; setRowHeight() still works for the header and
    // end rows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(proxyTileHeight);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves the focus out of the table instead of from tile to tile.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    hold_.setSingleShot(true);
    hold_.setInterval(longPressMs);
    connect(&hold_, &QTimer::timeout, this, [this] {
        held_ = true;
        if (!pressedTag_.isEmpty())
            Q_EMIT tileHeld(pressedTag_, pressedPart_);
    });
    connect(grid_, &ProxyGridModel::rowsLaidOut, this, &ProxyGridView::layOutRows);
    // The current tile is kept by its tag across resets.
    connect(grid_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        currentTag_ = grid_->tagAt(currentIndex());
    });
    // Connected after setModel(), so it runs once the view's own reset has dropped the current
    // cell. A resting tile that is now hidden has no cell, and then nothing becomes current.
    connect(grid_, &QAbstractItemModel::modelReset, this, [this] {
        if (currentTag_.empty())
            return;
        const QModelIndex cell = grid_->cellOf(grid_->source()->rowOf(currentTag_));
        if (cell.isValid())
            selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    });
    // The model signals only later layouts, so the first one is done here.
    layOutRows();
}

// The function is called at each layout and has to return a new widget every time, because the
// view owns the index widgets and deletes them.
void ProxyGridView::setRestingHeader(std::function<QWidget*()> make, int height) {
    makeHeader_ = std::move(make);
    headerHeight_ = height;
    layOutRows();
}

// Resizes the row in place and keeps its widget; without a header row the height waits for the
// next layout.
void ProxyGridView::setRestingHeaderHeight(int height) {
    headerHeight_ = height;
    if (const int header = grid_->restingHeaderRow(); header >= 0)
        setRowHeight(header, headerHeight_);
}

void ProxyGridView::layOutRows() {
    clearSpans();
    // Rows that were the header or the end before this layout are tiles again.
    for (const int row : specialRows_) {
        // The grid may have shrunk, so a remembered row can lie past its end.
        if (row < grid_->rowCount())
            setRowHeight(row, proxyTileHeight);
    }
    specialRows_.clear();
    // Only the header and end rows differ from the 72 px default; each spans the columns.
    const int end = grid_->rowCount() - 1;
    if (grid_->columns() > 1)
        setSpan(end, 0, 1, grid_->columns());
    setRowHeight(end, endSpace);
    specialRows_.push_back(end);
    const int header = grid_->restingHeaderRow();
    if (header < 0)
        return;
    if (grid_->columns() > 1)
        setSpan(header, 0, 1, grid_->columns());
    setRowHeight(header, headerHeight_);
    specialRows_.push_back(header);
    if (makeHeader_)
        setIndexWidget(grid_->index(header, 0), makeHeader_());
}

void ProxyGridView::setAnimator(ProxyTileAnimator* animator) {
    animator_ = animator;
    delegate_->setAnimator(animator);
}

void ProxyGridView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    const int width = viewport()->width();
    // An unchanged column count returns early in the model, so most resizes leave the rows alone.
    grid_->setColumns(columnsFor_ ? columnsFor_(width) : proxyColumnsFor(width));
    if (animator_)
        animator_->viewChanged();
}

void ProxyGridView::setTrailingRoom(int width) {
    width = std::max(0, width);
    if (width == trailingRoom_)
        return;
    trailingRoom_ = width;
    updateGeometries();
}

void ProxyGridView::updateGeometries() {
    // The table sets the viewport's margins for its headers (hidden here: none); the room goes on after it.
    QTableView::updateGeometries();
    // The trailing side is the left one in a right-to-left layout: a room of 16 gives the margins
    // 16, 0, 0, 0 there and 0, 0, 16, 0 otherwise.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QMargins room(rtl ? trailingRoom_ : 0, 0, rtl ? 0 : trailingRoom_, 0);
    if (viewportMargins() != room)
        setViewportMargins(room);
}

void ProxyGridView::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    if (animator_)
        animator_->viewChanged();
}

void ProxyGridView::hideEvent(QHideEvent* event) {
    QTableView::hideEvent(event);
    if (animator_)
        animator_->viewChanged();
}

void ProxyGridView::paintEvent(QPaintEvent* event) {
    // A frame of moving tiles counts towards the ambient clock's frame load.
    const ProxyTileAnimator::PaintScope measured(animator_);
    QTableView::paintEvent(event);
}

// The header, the end row and empty places give an empty tag, which the callers take as no tile.
std::pair<QString, ProxyTileDelegate::Part> ProxyGridView::hit(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    const int row = grid_->sourceRow(index);
    if (row < 0)
        return {QString(), ProxyTileDelegate::Part::none};
    const auto& info = grid_->source()->outbound(row);
    const auto part = delegate_->partAt(visualRect(index), point, info, layoutDirection() == Qt::RightToLeft);
    return {QString::fromStdString(info.tag()), part};
}

void ProxyGridView::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    std::tie(pressedTag_, pressedPart_) = hit(event->position().toPoint());
    pressedAt_ = event->position().toPoint();
    held_ = false;
    if (!pressedTag_.isEmpty())
        hold_.start();
}

void ProxyGridView::mouseMoveEvent(QMouseEvent* event) {
    QTableView::mouseMoveEvent(event);
    // Distance is the sum of both axes: 7 across and 6 down make 13 and end the press, while
    // exactly 12 still counts as holding still. Stopping the timer also rules out the tap, since a
    // release needs it running.
    if (hold_.isActive() && (event->position().toPoint() - pressedAt_).manhattanLength() > 12)
        hold_.stop();
}

void ProxyGridView::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // Read before stop() clears it: a timer still running means the press neither became a hold
    // nor moved too far.
    const bool wasPending = hold_.isActive();
    hold_.stop();
    if (!wasPending || held_ || pressedTag_.isEmpty())
        return;
    const auto [tag, part] = hit(event->position().toPoint());
    // Press and release must agree on both tile and part, so sliding from one part to another does
    // nothing.
    if (tag != pressedTag_ || part != pressedPart_)
        return;
    if (part == ProxyTileDelegate::Part::scanner) {
        // The label's own toggle: the endpoint shows or hides.
        delegate_->toggleReveal(tag);
        viewport()->update(visualRect(indexAt(event->position().toPoint())));
        return;
    }
    Q_EMIT tileTapped(tag, part);
}

void ProxyGridView::contextMenuEvent(QContextMenuEvent* event) {
    QString tag;
    // The mouse asks for the tile under the pointer; the keyboard has no such point and uses the
    // current tile. Either way the result is the same signal as a long press, for the whole row.
    if (event->reason() == QContextMenuEvent::Mouse) {
        tag = hit(event->pos()).first;
    } else {
        const int row = grid_->sourceRow(currentIndex());
        if (row >= 0)
            tag = QString::fromStdString(grid_->source()->outbound(row).tag());
    }
    if (!tag.isEmpty())
        Q_EMIT tileHeld(tag, ProxyTileDelegate::Part::row);
    // Accepted even where there is no tile, so the event does not go on to the parent widget.
    event->accept();
}

void ProxyGridView::keyPressEvent(QKeyEvent* event) {
    const int row = grid_->sourceRow(currentIndex());
    const bool activate = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                          event->key() == Qt::Key_Space || event->key() == Qt::Key_Select;
    // Handled before the table sees the key; arrow keys and the rest fall through to its own
    // navigation.
    if (activate && row >= 0 && event->modifiers() == Qt::NoModifier) {
        Q_EMIT tileTapped(QString::fromStdString(grid_->source()->outbound(row).tag()), ProxyTileDelegate::Part::row);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// In viewport coordinates; empty when the tag has no cell, as for a resting tile while those are
// hidden.
QRect ProxyGridView::tileRect(const QString& tag) const {
    return visualRect(grid_->cellOf(grid_->source()->rowOf(tag.toStdString())));
}
