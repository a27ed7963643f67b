#pragma once

#include <QAbstractTableModel>

#include <string>
#include <vector>

class ProxyListModel;

// The proxies page's rows over a ProxyListModel: the awake outbounds in as many columns as fit, then, when some
// rest, the resting header row, the resting outbounds (while shown) and an end row that lets the last tiles scroll
// clear of the floating buttons. A changed outbound changes its one cell; a re-sort moves cells by a layout change
// (the current cell follows its tag); outbounds that come, go, fall asleep or wake up reset the rows.
class ProxyGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class RowKind { cells, restingHeader, end };

    explicit ProxyGridModel(ProxyListModel* source, QObject* parent = nullptr);

    ProxyListModel* source() const { return source_; }
    void setColumns(int columns);
    int columns() const { return columns_; }
    void setShowResting(bool show);
    bool showResting() const { return showResting_; }

    int awakeCount() const { return static_cast<int>(awake_.size()); }
    int restingCount() const { return static_cast<int>(resting_.size()); }
    RowKind rowKind(int row) const;
    // The resting header's row, -1 when nothing rests.
    int restingHeaderRow() const { return resting_.empty() ? -1 : awakeRows(); }
    // The source row of a cell, -1 for none.
    int sourceRow(const QModelIndex& index) const;
    QModelIndex cellOf(int sourceRow) const;
    // The tag of a cell's outbound, empty for none; while the rows are being reset, the tag the cell showed before.
    std::string tagAt(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    // The rows were laid out anew (count or kinds changed): views place their header row again.
    void rowsLaidOut();

private:
    void partition();
    int awakeRows() const;
    int restingRows() const;
    void captureTags();
    void sourceChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    // The rows as views lay them out: a change of any of these resets the rows, so views place the header row again.
    struct Shape {
        int rows;
        int columns;
        int awakeRows;
        bool noneResting;
        bool operator==(const Shape&) const = default;
    };
    Shape shape() const;
    void sourceRestructured();
    // Partitions the source's rows anew; `before` is the shape the views last saw (taken before a change of columns
    // or of the resting rows' visibility, which alters the shape by itself).
    void restructure(const Shape& before);

    ProxyListModel* source_;
    int columns_ = 1;
    bool showResting_ = true;
    std::vector<int> awake_;
    std::vector<int> resting_;
    std::vector<char> isResting_;
    // Grid position (row * columns + column, resting cells after the header) of each source row.
    std::vector<int> positionOf_;
    // Persistent cells with their source row and tag, taken while the source still held its old rows.
    struct CapturedCell {
        QModelIndex index;
        QPersistentModelIndex row;
        std::string tag;
    };
    std::vector<CapturedCell> captured_;
    bool capturing_ = false;
    const std::vector<CapturedCell>* before_ = nullptr;
};
