/*
 * Presents the outbounds of one proxy group as a flat Qt list and turns the arrival of a new group
 * into narrow model signals instead of a reset where it can. setGroup compares row by row first,
 * hands a pure permutation to reorder, and leaves the rest to replaceStructure, which removes,
 * appends and then moves rows. Look and mark changes end in emitChangedRuns, which lends the
 * former items to previousOutbound while dataChanged is delivered. Rows are raw pointers into a
 * group, so a replaced group is held in a local until its signals are out. Pins and delay waits
 * live beside the group, keyed by tag.
 */
#include "features/proxy/model/proxy_list_model.h"

#include "features/proxy/model/outbound_rules.h"

#include <QScopeGuard>

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <unordered_map>
#include <utility>

namespace {

// from_cache counts too, so the same address turning from cached to fresh still repaints the row.
bool sameIp(const kcore::IpInfo& a, const kcore::IpInfo& b) {
    return a.ip() == b.ip() && a.country_code() == b.country_code() && a.org() == b.org() &&
           a.from_cache() == b.from_cache();
}

// Returns a reference, so a null group needs a vector that outlives the call: the static empty
// one.
const std::vector<OutboundRow>& rowsOf(const ProxiesGroup& group) {
    static const std::vector<OutboundRow> none;
    return group ? group->rows() : none;
}

} // namespace

ProxyListModel::ProxyListModel(QObject* parent)
    : QAbstractListModel(parent) {}

// The tag is not compared here, because callers pair the two items by tag or place before asking.
// The upload() and download() totals are left out as well, so a change in those alone repaints
// nothing.
bool ProxyListModel::looksDifferent(const kcore::OutboundInfo& a, const kcore::OutboundInfo& b) {
    return a.url_test_delay() != b.url_test_delay() || a.sort_delay() != b.sort_delay() || a.status() != b.status() ||
           a.resting() != b.resting() || a.upload_speed() != b.upload_speed() ||
           a.download_speed() != b.download_speed() || a.upload_testing() != b.upload_testing() ||
           a.download_testing() != b.download_testing() || a.upload_speed_cached() != b.upload_speed_cached() ||
           a.download_speed_cached() != b.download_speed_cached() || a.is_selected() != b.is_selected() ||
           a.is_group() != b.is_group() || a.port() != b.port() || a.type() != b.type() ||
           a.tag_display() != b.tag_display() || a.detour() != b.detour() ||
           a.group_selected_tag_display() != b.group_selected_tag_display() ||
           a.insecure_reason() != b.insecure_reason() || a.error() != b.error() || a.host() != b.host() ||
           !sameIp(a.ipinfo(), b.ipinfo());
}

// The mark comes from the group's selected tag, not from the item's own is_selected flag. That is
// why the callers of emitChangedRuns compare the old and new selected tags besides looksDifferent.
// Without a group no row is selected.
bool ProxyListModel::isSelected(int row) const {
    return group_ && outbound(row).tag() == group_->selected();
}

// The empty check spares the conversion of the tag to QString when nothing is pinned.
bool ProxyListModel::isPinned(int row) const {
    return !pinned_.isEmpty() && pinned_.contains(QString::fromStdString(outbound(row).tag()));
}

void ProxyListModel::followWaits(platform::Clock& clock) {
    // The callback captures this, and the model owns the DelayWaits object that holds it. Until
    // this line has run, waits_ is null and waitEnded answers false for each row.
    waits_ = std::make_unique<DelayWaits>(clock, [this](const std::vector<std::string>& ended) { changeTags(ended); });
    // Rows may have been set before the clock was given, so they are handed over at once.
    observeWaits();
}

void ProxyListModel::waitAgain(const std::vector<std::string>& tags) {
    if (!waits_)
        return;
    // Collected before again() is called, since the rows are to wait anew afterwards and ended()
    // could no longer tell which of them had settled. Rows whose wait had not ended show no
    // difference and are not reported.
    std::vector<std::string> settled;
    for (const auto& row : rows_) {
        const auto& tag = row.item->tag();
        if (waits_->ended(tag) && (tags.empty() || std::find(tags.begin(), tags.end(), tag) != tags.end()))
            settled.push_back(tag);
    }
    waits_->again(tags);
    changeTags(settled);
}

bool ProxyListModel::waitEnded(int row) const {
    return waits_ && waits_->ended(outbound(row).tag());
}

void ProxyListModel::observeWaits() {
    if (!waits_)
        return;
    // The list is rebuilt from the current rows on each call, so it must be called again after the
    // rows change; setGroup does so through its scope guard.
    std::vector<const kcore::OutboundInfo*> shown;
    shown.reserve(rows_.size());
    for (const auto& row : rows_)
        shown.push_back(row.item);
    waits_->observe(shown);
}

void ProxyListModel::changeTags(const std::vector<std::string>& tags) {
    // One pass over the rows, not one per tag: a test of every row ends the waits of thousands of tags at once.
    const std::unordered_set<std::string_view> wanted(tags.begin(), tags.end());
    std::vector<int> changed;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (wanted.contains(rows_[i].item->tag()))
            changed.push_back(static_cast<int>(i));
    }
    // The items themselves did not change, only the wait state beside them, so previousOutbound
    // gives the row's current item during this report.
    std::vector<const kcore::OutboundInfo*> before;
    before.reserve(rows_.size());
    for (const auto& row : rows_)
        before.push_back(row.item);
    emitChangedRuns(changed, before);
}

void ProxyListModel::setPinned(QStringList tags) {
    QSet<QString> next(tags.begin(), tags.end());
    if (next == pinned_)
        return;
    // Only the tags that joined or left the set change their rows.
    QSet<QString> flipped = next;
    // Union minus intersection: with old {a, b} and next {b, c} the union is {a, b, c}, the
    // intersection {b}, and the rows of a and c are reported. The intersection works on a copy
    // because intersect() changes the set it is called on.
    flipped.unite(pinned_);
    flipped.subtract(QSet<QString>(next).intersect(pinned_));
    // Stored before the signals go out, so that a view asking isPinned from dataChanged reads the
    // new set.
    pinned_ = std::move(next);
    std::vector<int> changed;
    std::vector<const kcore::OutboundInfo*> before;
    before.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        before.push_back(rows_[i].item);
        if (flipped.contains(QString::fromStdString(rows_[i].item->tag())))
            changed.push_back(static_cast<int>(i));
    }
    emitChangedRuns(changed, before);
}

// A linear search; with repeated tags the first row wins.
int ProxyListModel::rowOf(const std::string& tag) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].item->tag() == tag)
            return static_cast<int>(i);
    }
    return -1;
}

// before_ is set while emitChangedRuns is on the stack and null otherwise. Entries may be null
// too, for rows that arrived with the new group or were not reported as changed.
const kcore::OutboundInfo* ProxyListModel::previousOutbound(int row) const {
    if (!before_ || row < 0 || row >= static_cast<int>(before_->size()))
        return nullptr;
    return (*before_)[static_cast<std::size_t>(row)];
}

int ProxyListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a child level, which a flat list does not have.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ProxyListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto& item = outbound(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return OutboundInfoCard::nameWithDetour(item);
    case OutboundRole:
        // The pointer leads into the held group, so a receiver must not keep it past a group
        // change unless it holds the group itself.
        return QVariant::fromValue(&item);
    case SelectedRole:
        return isSelected(index.row());
    case TagRole:
        return QString::fromStdString(item.tag());
    case PinnedRole:
        return isPinned(index.row());
    case WaitEndedRole:
        return waitEnded(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> ProxyListModel::roleNames() const {
    auto names = QAbstractListModel::roleNames();
    names.insert(OutboundRole, "outbound");
    names.insert(SelectedRole, "selected");
    names.insert(TagRole, "tag");
    names.insert(PinnedRole, "pinned");
    return names;
}

void ProxyListModel::setGroup(ProxiesGroup next) {
    if (next == group_)
        return;
    // Runs on both ways out below, after rows_ has been replaced, so the waits are given the new
    // items.
    const auto waits = qScopeGuard([this] { observeWaits(); });
    // Outside a restructuring the rows are the held group's rows. An equal fingerprint is an equal encoding: the
    // same tag and the same look, so only the rows whose item changed are compared field by field.
    const auto& old = rowsOf(group_);
    const auto& fresh = rowsOf(next);
    bool sameOrder = old.size() == fresh.size();
    std::vector<int> changed;
    for (std::size_t i = 0; sameOrder && i < old.size(); ++i) {
        if (old[i].fingerprint == fresh[i].fingerprint)
            continue;
        // The first row with another tag ends the comparison, and what was gathered in changed is
        // dropped, because replaceStructure works out the changes again at their new rows.
        sameOrder = old[i].item->tag() == fresh[i].item->tag();
        if (sameOrder && looksDifferent(*old[i].item, *fresh[i].item))
            changed.push_back(static_cast<int>(i));
    }
    if (!sameOrder) {
        replaceStructure(std::move(next));
        return;
    }
    const std::string oldSelected = group_ ? group_->selected() : std::string();
    const std::string newSelected = next ? next->selected() : std::string();
    if (oldSelected != newSelected) {
        // The rows of the old and the new choice change their mark.
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            const auto& tag = fresh[i].item->tag();
            if (tag == oldSelected || tag == newSelected)
                changed.push_back(static_cast<int>(i));
        }
        // emitChangedRuns needs ascending rows without repeats. If rows 1 and 4 changed their look
        // and the choice moves from row 4 to row 2, the list is {1, 4, 2, 4} and becomes {1, 2,
        // 4}, reported as rows 1 to 2 and row 4.
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    }
    // The old group stays alive while the changes are reported.
    const ProxiesGroup previous = std::exchange(group_, std::move(next));
    // Needed even when nothing looks different: the old rows point into the group that is about to
    // be let go.
    rows_ = rowsOf(group_);
    std::vector<const kcore::OutboundInfo*> before;
    if (!changed.empty()) {
        before.reserve(old.size());
        for (const auto& row : old)
            before.push_back(row.item);
    }
    emitChangedRuns(changed, before);
}

// The same outbounds in the same places of the core's group, only in another shown order (delays changed under a
// sort by delay): rows are followed through their place in the core's group, without looking tags up.
bool ProxyListModel::reorder(ProxiesGroup& next) {
    // next is taken by reference and moved from only after the checks have passed, so on false the
    // caller can go on with it and no signal has been sent.
    const auto& old = rowsOf(group_);
    const auto& fresh = rowsOf(next);
    const std::size_t count = old.size();
    if (count == 0 || fresh.size() != count)
        return false;
    // Maps a place in the core's group to the shown row. A negative source turns into a huge
    // unsigned value and fails the range check, and a repeated one finds its slot taken.
    std::vector<int> oldRowOf(count, -1);
    for (std::size_t row = 0; row < count; ++row) {
        const auto source = static_cast<std::size_t>(old[row].source);
        if (source >= count || oldRowOf[source] >= 0)
            return false;
        oldRowOf[source] = static_cast<int>(row);
    }
    std::vector<int> newRowOf(count, -1);
    for (std::size_t row = 0; row < count; ++row) {
        const auto source = static_cast<std::size_t>(fresh[row].source);
        if (source >= count || newRowOf[source] >= 0 || oldRowOf[source] < 0)
            return false;
        newRowOf[source] = static_cast<int>(row);
        // An equal fingerprint is an equal encoding, so an equal tag.
        const OutboundRow& was = old[static_cast<std::size_t>(oldRowOf[source])];
        if (was.fingerprint != fresh[row].fingerprint && was.item->tag() != fresh[row].item->tag())
            return false;
    }

    const std::string oldSelected = group_->selected();
    const std::string newSelected = next->selected();
    // Keeps the old group alive, since old refers to its rows and is still read after group_ is
    // replaced.
    const ProxiesGroup previous = group_;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const auto persistent = persistentIndexList();
    QModelIndexList to;
    to.reserve(persistent.size());
    for (const auto& index : persistent) {
        // With shown sources {0, 1, 2} before and {2, 0, 1} now, newRowOf is {1, 2, 0}, so a
        // persistent index on row 0 moves to row 1.
        const auto source = static_cast<std::size_t>(old[static_cast<std::size_t>(index.row())].source);
        to << this->index(newRowOf[source], index.column());
    }
    rows_ = fresh;
    group_ = std::move(next);
    changePersistentIndexList(persistent, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);

    // Rows that also changed their look or their mark, at their new places. The items are visited only for rows
    // whose fingerprint changed, and for the marks only when the choice moved.
    const bool choiceMoved = oldSelected != newSelected;
    std::vector<int> changed;
    std::vector<const kcore::OutboundInfo*> before(count, nullptr);
    for (std::size_t row = 0; row < count; ++row) {
        const OutboundRow& now = fresh[row];
        const OutboundRow& was = old[static_cast<std::size_t>(oldRowOf[static_cast<std::size_t>(now.source)])];
        // True when exactly one of the two choices is this row, that is, when it gained or lost
        // the mark.
        const bool markMoved =
            choiceMoved && (now.item->tag() == oldSelected) != (now.item->tag() == newSelected);
        if (markMoved || (was.fingerprint != now.fingerprint && looksDifferent(*was.item, *now.item))) {
            changed.push_back(static_cast<int>(row));
            before[row] = was.item;
        }
    }
    emitChangedRuns(changed, before);
    return true;
}

void ProxyListModel::replaceStructure(ProxiesGroup next) {
    if (reorder(next))
        return;
    const ProxiesGroup previous = group_;
    auto nextRows = rowsOf(next);
    // The keys are views into the tags of next's items. They stay valid because next, and later
    // group_, holds that group to the end of the function.
    std::unordered_map<std::string_view, int> nextIndex;
    nextIndex.reserve(nextRows.size());
    for (std::size_t i = 0; i < nextRows.size(); ++i)
        nextIndex.emplace(nextRows[i].item->tag(), static_cast<int>(i));
    // emplace ignores a tag it already has, so tags a, b, a give two entries for three rows and
    // lead to a reset.
    if (nextIndex.size() != nextRows.size()) {
        // Repeated tags cannot be followed row by row.
        beginResetModel();
        group_ = std::move(next);
        rows_ = std::move(nextRows);
        endResetModel();
        return;
    }

    // Outbounds that went, bottom up in runs.
    for (int row = static_cast<int>(rows_.size()) - 1; row >= 0;) {
        if (nextIndex.contains(rows_[static_cast<std::size_t>(row)].item->tag())) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !nextIndex.contains(rows_[static_cast<std::size_t>(first - 1)].item->tag()))
            --first;
        beginRemoveRows({}, first, row);
        rows_.erase(rows_.begin() + first, rows_.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }

    // Outbounds that came, appended for now; the layout change below puts them in place.
    std::unordered_map<std::string_view, OutboundRow> survivors;
    survivors.reserve(rows_.size());
    for (const auto& row : rowsOf(previous)) {
        if (nextIndex.contains(row.item->tag()))
            survivors.emplace(row.item->tag(), row);
    }
    std::vector<OutboundRow> arrived;
    for (const auto& row : nextRows) {
        if (!survivors.contains(row.item->tag()))
            arrived.push_back(row);
    }
    if (!arrived.empty()) {
        const int first = static_cast<int>(rows_.size());
        beginInsertRows({}, first, first + static_cast<int>(arrived.size()) - 1);
        // From here until rows_ is replaced, it points into two groups at once: survivors into
        // previous, arrivals into next. Both are held meanwhile.
        rows_.insert(rows_.end(), arrived.begin(), arrived.end());
        endInsertRows();
    }

    const std::string oldSelected = group_ ? group_->selected() : std::string();
    const std::string newSelected = next ? next->selected() : std::string();
    // Removing and appending may already give the new order: a, b, c to a, c, d needs no move. For
    // d, a, c the rows stand as a, c, d, so a layout change follows and an index on d goes from
    // row 2 to row 0.
    bool moved = false;
    for (std::size_t i = 0; !moved && i < rows_.size(); ++i)
        moved = rows_[i].item->tag() != nextRows[i].item->tag();
    if (moved) {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const auto persistent = persistentIndexList();
        QModelIndexList to;
        to.reserve(persistent.size());
        for (const auto& index : persistent)
            to << this->index(nextIndex.at(rows_[static_cast<std::size_t>(index.row())].item->tag()), index.column());
        rows_ = std::move(nextRows);
        group_ = std::move(next);
        changePersistentIndexList(persistent, to);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    } else {
        // The tags are in place, but the survivors still point to the old items, so the rows are
        // exchanged here too.
        rows_ = std::move(nextRows);
        group_ = std::move(next);
    }
    // Survivors that also changed their look, at their new rows.
    std::vector<int> changed;
    // Arrivals keep a null entry, as they showed nothing before.
    std::vector<const kcore::OutboundInfo*> before(rows_.size(), nullptr);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto& tag = rows_[i].item->tag();
        const auto found = survivors.find(tag);
        if (found == survivors.end())
            continue;
        const bool selectionMoved = (tag == oldSelected) != (tag == newSelected);
        const OutboundRow& was = found->second;
        if (selectionMoved ||
            (was.fingerprint != rows_[i].fingerprint && looksDifferent(*was.item, *rows_[i].item))) {
            changed.push_back(static_cast<int>(i));
            before[i] = was.item;
        }
    }
    emitChangedRuns(changed, before);
}

// rows must be ascending without repeats, and before is indexed by current row. Neighbouring rows
// share one signal: {1, 2, 5} gives 1 to 2 and 5 to 5.
void ProxyListModel::emitChangedRuns(const std::vector<int>& rows,
                                     const std::vector<const kcore::OutboundInfo*>& before) {
    if (rows.empty())
        return;
    before_ = &before;
    // before_ points to the caller's local vector, so it is cleared on every way out before that
    // vector goes.
    const auto done = qScopeGuard([this] { before_ = nullptr; });
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t last = i;
        while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1)
            ++last;
        Q_EMIT dataChanged(index(rows[i]), index(rows[last]));
        i = last + 1;
    }
}
