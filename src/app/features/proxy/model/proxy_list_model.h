#pragma once

#include "features/proxy/model/delay_waits.h"
#include "features/proxy/notifier/proxies_overview_notifier.h"

#include <QAbstractListModel>
#include <QSet>
#include <QStringList>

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
        PinnedRole = Qt::UserRole + 21, // the active profile keeps the outbound loaded whatever its ping
        WaitEndedRole = Qt::UserRole + 23, // untested past the delay test's time-out: no longer shown as testing
    };

    explicit ProxyListModel(QObject* parent = nullptr);

    void setGroup(ProxiesGroup group);
    // The pinned tags of the active profile (empty unless it keeps only its top proxies); changes only the rows
    // whose mark changed.
    void setPinned(QStringList tags);
    bool isPinned(int row) const;
    // Untested rows wait for their delay on this clock and settle after the test's time-out (DelayWaits).
    void followWaits(platform::Clock& clock);
    // A delay test was asked for these tags (all when empty): their rows wait again.
    void waitAgain(const std::vector<std::string>& tags = {});
    bool waitEnded(int row) const;
    const ProxiesGroup& group() const { return group_; }

    const kcore::OutboundInfo& outbound(int row) const { return *rows_[static_cast<std::size_t>(row)].item; }
    // Read from the row, without visiting the item.
    bool isResting(int row) const { return rows_[static_cast<std::size_t>(row)].resting; }
    bool isSelected(int row) const;
    // -1 when no row has the tag.
    int rowOf(const std::string& tag) const;
    // While dataChanged is delivered: the outbound a changed row showed before this change (views animate from
    // it); otherwise, and for rows that had none, nullptr.
    const kcore::OutboundInfo* previousOutbound(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Whether a row of the outbound would be drawn differently (everything a tile or its details show).
    static bool looksDifferent(const kcore::OutboundInfo& a, const kcore::OutboundInfo& b);

private:
    void replaceStructure(ProxiesGroup next);
    bool reorder(ProxiesGroup& next);
    void emitChangedRuns(const std::vector<int>& rows, const std::vector<const kcore::OutboundInfo*>& before);
    void observeWaits();
    void changeTags(const std::vector<std::string>& tags);

    ProxiesGroup group_;
    QSet<QString> pinned_;
    std::unique_ptr<DelayWaits> waits_;
    std::vector<OutboundRow> rows_;
    // Set only while changed rows are reported: the previous outbound of each row, by current row.
    const std::vector<const kcore::OutboundInfo*>* before_ = nullptr;
};
