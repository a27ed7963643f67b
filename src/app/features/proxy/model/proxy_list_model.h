#pragma once

#include "features/proxy/notifier/proxies_overview_notifier.h"

#include <QAbstractListModel>

#include <kcore.pb.h>
#include <vector>

Q_DECLARE_METATYPE(const kcore::OutboundInfo*)

// The outbounds of the shown group as rows, in the group's order. A new group changes only what differs:
// dataChanged for rows that look different, removes and inserts for outbounds that went or came, and a layout
// change (persistent indexes follow their tags) when outbounds moved. The rows point into the group, which the
// model holds.
class ProxyListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        OutboundRole = Qt::UserRole + 1, // const kcore::OutboundInfo*
        SelectedRole,                    // the group's choice
        TagRole,
    };

    explicit ProxyListModel(QObject* parent = nullptr);

    void setGroup(ProxiesGroup group);
    const ProxiesGroup& group() const { return group_; }

    const kcore::OutboundInfo& outbound(int row) const { return *rows_[static_cast<std::size_t>(row)]; }
    bool isSelected(int row) const;
    // -1 when no row has the tag.
    int rowOf(const std::string& tag) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Whether a row of the outbound would be drawn differently (everything a tile or its details show).
    static bool looksDifferent(const kcore::OutboundInfo& a, const kcore::OutboundInfo& b);

private:
    void replaceStructure(ProxiesGroup next);
    void emitChangedRuns(const std::vector<int>& rows);

    ProxiesGroup group_;
    std::vector<const kcore::OutboundInfo*> rows_;
};
