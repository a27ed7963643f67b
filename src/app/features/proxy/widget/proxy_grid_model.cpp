/*
 * Lays a flat source list out as a grid by keeping, for both groups of outbounds, the source row
 * behind each cell and the reverse map. Before the source or a grid setting changes, captureTags()
 * notes which outbound each persistent cell shows; afterwards restructure() splits the rows again.
 * It compares the old and new shapes to choose between a full reset and a layout change that moves
 * the persistent cells. The capture must come first, because it reads the old maps.
 */
#include "features/proxy/widget/proxy_grid_model.h"

#include "features/proxy/model/proxy_list_model.h"

#include <QScopeGuard>
#include <algorithm>

ProxyGridModel::ProxyGridModel(ProxyListModel* source, QObject* parent)
    : QAbstractTableModel(parent)
    , source_(source) {
    partition();
    connect(source_, &QAbstractItemModel::dataChanged, this, &ProxyGridModel::sourceChanged);
    for (auto signal : {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved})
        connect(source_, signal, this, [this] { captureTags(); });
    connect(source_, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { captureTags(); });
    connect(source_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { captureTags(); });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(source_, signal, this, [this] { sourceRestructured(); });
    connect(source_, &QAbstractItemModel::layoutChanged, this, [this] { sourceRestructured(); });
    connect(source_, &QAbstractItemModel::modelReset, this, [this] { sourceRestructured(); });
}

// Example with 3 columns, 4 awake and 2 resting: the awake cells take positions 0 to 3 in two
// rows, the header is row 2, and the resting cells start at (2 + 1) * 3 = 9, which is row 3,
// column 0.
void ProxyGridModel::partition() {
    const int count = source_->rowCount();
    awake_.clear();
    resting_.clear();
    isResting_.assign(static_cast<std::size_t>(count), 0);
    // Resting rows keep -1 while they are hidden, which cellOf() turns into an invalid index.
    positionOf_.assign(static_cast<std::size_t>(count), -1);
    for (int row = 0; row < count; ++row) {
        const bool rests = source_->isResting(row);
        isResting_[static_cast<std::size_t>(row)] = rests;
        (rests ? resting_ : awake_).push_back(row);
    }
    for (std::size_t i = 0; i < awake_.size(); ++i)
        positionOf_[static_cast<std::size_t>(awake_[i])] = static_cast<int>(i);
    if (showResting_) {
        const int first = (awakeRows() + 1) * columns_;
        for (std::size_t i = 0; i < resting_.size(); ++i)
            positionOf_[static_cast<std::size_t>(resting_[i])] = first + static_cast<int>(i);
    }
}

int ProxyGridModel::awakeRows() const {
    // Rounds up, so a partly filled last row counts: 7 awake in 3 columns give (7 + 2) / 3 = 3
    // rows.
    return (awakeCount() + columns_ - 1) / columns_;
}

int ProxyGridModel::restingRows() const {
    return showResting_ ? (restingCount() + columns_ - 1) / columns_ : 0;
}

int ProxyGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // The header stays while the resting cells are hidden, and the end row is there even for an
    // empty source, so the count is at least 1.
    return awakeRows() + (resting_.empty() ? 0 : 1 + restingRows()) + 1;
}

int ProxyGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

ProxyGridModel::RowKind ProxyGridModel::rowKind(int row) const {
    if (row < awakeRows())
        return RowKind::cells;
    if (row == rowCount() - 1)
        return RowKind::end;
    if (!resting_.empty() && row == awakeRows())
        return RowKind::restingHeader;
    return RowKind::cells;
}

int ProxyGridModel::sourceRow(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return -1;
    const int row = index.row();
    const int column = index.column();
    if (row < awakeRows()) {
        const std::size_t at = static_cast<std::size_t>(row * columns_ + column);
        // The last row may have fewer outbounds than columns: with 4 awake in 3 columns, row 1,
        // column 2 is place 5 and has none.
        return at < awake_.size() ? awake_[at] : -1;
    }
    if (resting_.empty() || !showResting_ || rowKind(row) != RowKind::cells)
        return -1;
    const std::size_t at = static_cast<std::size_t>((row - awakeRows() - 1) * columns_ + column);
    return at < resting_.size() ? resting_[at] : -1;
}

QModelIndex ProxyGridModel::cellOf(int sourceRow) const {
    if (sourceRow < 0 || sourceRow >= static_cast<int>(positionOf_.size()))
        return {};
    const int position = positionOf_[static_cast<std::size_t>(sourceRow)];
    return position < 0 ? QModelIndex() : index(position / columns_, position % columns_);
}

QVariant ProxyGridModel::data(const QModelIndex& index, int role) const {
    const int row = sourceRow(index);
    return row < 0 ? QVariant() : source_->data(source_->index(row), role);
}

Qt::ItemFlags ProxyGridModel::flags(const QModelIndex& index) const {
    return sourceRow(index) < 0 ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void ProxyGridModel::setColumns(int columns) {
    // At least one column, since the row counts and cellOf() divide by it.
    columns = std::max(1, columns);
    if (columns == columns_)
        return;
    // Both the shape and the capture are worked out from columns_, so they are taken before it
    // changes.
    const Shape before = shape();
    captureTags();
    columns_ = columns;
    restructure(before);
}

void ProxyGridModel::setShowResting(bool show) {
    if (show == showResting_)
        return;
    const Shape before = shape();
    captureTags();
    showResting_ = show;
    restructure(before);
}

void ProxyGridModel::captureTags() {
    // The first capture wins until restructure() takes it; a later one could find the source
    // already changed.
    if (capturing_)
        return;
    capturing_ = true;
    captured_.clear();
    for (const auto& index : persistentIndexList()) {
        const int row = sourceRow(index);
        if (row < 0)
            captured_.push_back({index, {}, {}});
        else
            captured_.push_back({index, QPersistentModelIndex(source_->index(row)), source_->outbound(row).tag()});
    }
}

void ProxyGridModel::sourceChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        // An outbound that fell asleep or woke up belongs to the other group, which shifts the
        // cells after it. The source rows themselves have not moved, so the old maps still give
        // the right tags here.
        if (bool(isResting_[static_cast<std::size_t>(row)]) != source_->isResting(row)) {
            captureTags();
            sourceRestructured();
            return;
        }
    }
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QModelIndex cell = cellOf(row);
        if (cell.isValid())
            Q_EMIT dataChanged(cell, cell);
    }
}

std::string ProxyGridModel::tagAt(const QModelIndex& index) const {
    // During a reset awake_ and resting_ already describe the new rows, so the old tag comes from
    // the capture. That list holds persistent cells only; other indexes give an empty tag.
    if (before_) {
        const auto found =
            std::find_if(before_->begin(), before_->end(), [&](const auto& cell) { return cell.index == index; });
        return found == before_->end() ? std::string() : found->tag;
    }
    const int row = sourceRow(index);
    return row < 0 ? std::string() : source_->outbound(row).tag();
}

ProxyGridModel::Shape ProxyGridModel::shape() const {
    return {rowCount(), columns_, awakeRows(), resting_.empty()};
}

void ProxyGridModel::sourceRestructured() {
    // The source changed under rows still partitioned as before.
    restructure(shape());
}

void ProxyGridModel::restructure(const Shape& before) {
    auto captured = std::move(captured_);
    captured_.clear();
    capturing_ = false;
    // Until the views have seen the new rows, a cell's tag is the one it had before.
    before_ = &captured;
    // before_ points at a local list, so it has to be cleared on every way out.
    const auto done = qScopeGuard([this] { before_ = nullptr; });
    // The source already holds its new rows: only the tags taken before the change tell where cells went.
    {
        const int count = source_->rowCount();
        awake_.clear();
        resting_.clear();
        for (int row = 0; row < count; ++row)
            (source_->isResting(row) ? resting_ : awake_).push_back(row);
    }
    // Going from 5 awake and 1 resting to 4 and 2 in 3 columns keeps every row's kind, so a layout
    // change is enough; a sixth and seventh awake outbound would add a row and reset.
    if (shape() != before) {
        beginResetModel();
        partition();
        endResetModel();
        Q_EMIT rowsLaidOut();
        return;
    }
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    partition();
    QModelIndexList from;
    QModelIndexList to;
    for (const auto& cell : captured) {
        // Cells without an outbound stay put: with the shape unchanged, the header and end rows
        // keep their numbers.
        if (!cell.index.isValid() || cell.tag.empty())
            continue;
        from << cell.index;
        // The source moved its own persistent index along; the tag finds a row only after a reset of the source.
        to << cellOf(cell.row.isValid() ? cell.row.row() : source_->rowOf(cell.tag));
    }
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
