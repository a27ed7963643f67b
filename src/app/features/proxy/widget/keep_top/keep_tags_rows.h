#pragma once

#include "features/proxy/model/proxy_list_model.h"
#include "features/proxy/widget/proxy_tile_delegate.h"

#include <functional>

class KeepTagsModel;

// The hand-picking list's rows as proxy tiles: one per shown tag, its outbound as a pick row shows it (an asleep
// tag's placeholder), chosen tags as selected, the tags of the running delay test as pinging.
class KeepTagsTileList final : public ProxyListModel {
public:
    // Beyond the tile's roles: the tag is asleep (not loaded by the running core).
    enum { AsleepRole = Qt::UserRole + 30 };

    KeepTagsTileList(const KeepTagsModel& model, std::function<bool(const QString&)> beingPinged, QObject* parent);

    // Follows the model's shown list and marks.
    void refresh();
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const KeepTagsModel& model_;
    std::function<bool(const QString&)> beingPinged_;
};

// The proxy tile of a pick row, with the row's own marks: an asleep row that is not chosen at 55 %, and the check
// badge of a chosen row at its top start corner.
class KeepTagsTileDelegate final : public ProxyTileDelegate {
public:
    explicit KeepTagsTileDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
