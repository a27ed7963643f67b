/*
 * Keeps the shown profiles in a vector, a hash from id to row beside it, and the update states in
 * a second hash by id. A new list comes in either through applyChange, which trusts a description
 * of the change, or through setProfiles, which compares ids and takes the smallest steps that fit.
 * Each step is wrapped in Qt's begin/end or layout signals, so views keep selection and scroll
 * position on the right profiles. Update states are independent of the rows: replacing the list
 * leaves them alone.
 */
#include "features/profile/overview/profiles_model.h"

#include "features/profile/model/profile_list_change.h"

#include <algorithm>

ProfilesModel::ProfilesModel(QObject* parent)
    : QAbstractListModel(parent) {}

ProfilesModel::~ProfilesModel() {
    releaseProfilesElsewhere(std::move(profiles_));
}

int ProfilesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(profiles_.size());
}

QVariant ProfilesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ProfileEntity& profile = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return profile.name();
    case IdRole:
        return profile.id();
    case UpdateRole:
        return static_cast<int>(update(profile.id()));
    default:
        return {};
    }
}

int ProfilesModel::rowOf(const QString& id) const {
    return rows_.value(id, -1);
}

// Needed after any step that shifts rows, except moveRow, which corrects its own range. Ids are
// expected to be unique; of two equal ones the later row would win.
void ProfilesModel::reindex() {
    rows_.clear();
    rows_.reserve(static_cast<qsizetype>(profiles_.size()));
    for (std::size_t i = 0; i < profiles_.size(); ++i)
        rows_.insert(profiles_[i].id(), static_cast<int>(i));
}

// Checks everything before touching a row, so false leaves the model as it was and the caller can
// fall back to setProfiles. Row numbers in changedRows are those after the move, hence the move
// comes first. Ids are not compared: next must really be the successor of the shown list.
bool ProfilesModel::applyChange(const std::vector<ProfileEntity>& next, const ProfileListChange& change) {
    if (change.reset || next.size() != profiles_.size())
        return false;
    const int rows = rowCount();
    const auto inRange = [rows](int row) { return row >= 0 && row < rows; };
    if (change.move && (!inRange(change.move->from) || !inRange(change.move->to)))
        return false;
    if (!std::all_of(change.changedRows.begin(), change.changedRows.end(), inRange))
        return false;
    if (change.move && change.move->from != change.move->to)
        moveRow(*change.move);
    for (const int row : change.changedRows) {
        const auto i = static_cast<std::size_t>(row);
        profiles_[i] = next[i];
        const QModelIndex changed = index(row);
        Q_EMIT dataChanged(changed, changed);
    }
    return true;
}

bool ProfilesModel::setProfiles(const std::vector<ProfileEntity>& next) {
    // The common case, one profile changed: the same rows in the same order go straight to the last step.
    const bool sameRows =
        std::equal(profiles_.begin(), profiles_.end(), next.begin(), next.end(),
                   [](const ProfileEntity& a, const ProfileEntity& b) { return a.sharesWith(b) || a.id() == b.id(); });
    if (sameRows || moveRowsTo(next))
        announceChanged(next);
    return !sameRows;
}

bool ProfilesModel::moveRowsTo(const std::vector<ProfileEntity>& next) {
    // 1. Rows whose profile is gone, from the bottom so the rows above keep their numbers.
    QSet<QString> nextIds;
    nextIds.reserve(static_cast<qsizetype>(next.size()));
    for (const ProfileEntity& profile : next)
        nextIds.insert(profile.id());
    for (int row = rowCount() - 1; row >= 0;) {
        if (nextIds.contains(at(row).id())) {
            --row;
            continue;
        }
        // Neighbouring rows that are gone leave in one removal: with A B C D shown and A D wanted,
        // rows 1 to 2 go together and the scan resumes at row 0.
        int first = row;
        while (first > 0 && !nextIds.contains(at(first - 1).id()))
            --first;
        beginRemoveRows({}, first, row);
        profiles_.erase(profiles_.begin() + first, profiles_.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }
    reindex();

    // 2. New profiles, appended; the move below puts them in place.
    std::vector<ProfileEntity> added;
    for (const ProfileEntity& profile : next) {
        if (!rows_.contains(profile.id()))
            added.push_back(profile);
    }
    if (!added.empty()) {
        const int first = rowCount();
        beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
        for (auto& profile : added)
            profiles_.push_back(std::move(profile));
        endInsertRows();
        reindex();
    }

    // 3. The new order: a row move when one row moved (a rename under name sort), else one layout change.
    bool reordered = false;
    // Both lists now hold the same ids, given that ids are unique in next, so they have the same
    // length and can be compared place by place.
    for (std::size_t i = 0; i < next.size() && !reordered; ++i)
        reordered = profiles_[i].id() != next[i].id();
    if (!reordered)
        return true;
    if (const auto move = singleRowMove(profiles_, next)) {
        moveRow(*move);
        return true;
    }
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read only after the signal above, because views may create persistent indexes while handling
    // it.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    QHash<QString, int> nextRows;
    nextRows.reserve(static_cast<qsizetype>(next.size()));
    for (std::size_t i = 0; i < next.size(); ++i)
        nextRows.insert(next[i].id(), static_cast<int>(i));
    // The old row gives the id and the id gives the new row, so this has to run while profiles_
    // still holds the old order.
    for (const QModelIndex& index : before)
        after << this->index(nextRows.value(at(index.row()).id()), index.column());
    releaseProfilesElsewhere(std::exchange(profiles_, next));
    reindex();
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // profiles_ is now next itself, changed data included, so nothing is left for announceChanged.
    return false;
}

// Expects two different places, as Qt refuses a move onto itself. Moving row 1 to 3 in A B C D
// names 4 as Qt's destination and gives A C D B; moving 3 to 1 names 1. The hash is corrected
// before endMoveRows, so a listener to rowsMoved can already use rowOf.
void ProfilesModel::moveRow(const ProfileRowMove& move) {
    // Qt names the row the moved one goes before, counted in the list before the move.
    beginMoveRows({}, move.from, move.from, {}, move.to > move.from ? move.to + 1 : move.to);
    const auto from = profiles_.begin() + move.from;
    const auto to = profiles_.begin() + move.to;
    if (move.from < move.to)
        std::rotate(from, from + 1, to + 1);
    else
        std::rotate(to, from, from + 1);
    // Only the rows between the two places changed their numbers.
    for (int row = std::min(move.from, move.to); row <= std::max(move.from, move.to); ++row)
        rows_.insert(at(row).id(), row);
    endMoveRows();
}

// 4. Same rows in the same order: announce the rows whose profile changed.
void ProfilesModel::announceChanged(const std::vector<ProfileEntity>& next) {
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (profiles_[i].sharesWith(next[i]) || profiles_[i] == next[i])
            continue;
        profiles_[i] = next[i];
        const QModelIndex changed = index(static_cast<int>(i));
        Q_EMIT dataChanged(changed, changed);
    }
}

// The state none is stored as absence, so updates_ holds only profiles with something to show. The
// new state is in place before either signal, and updateChanged goes out even when the id has no
// row.
void ProfilesModel::setUpdate(const QString& id, TileUpdate next) {
    const TileUpdate before = update(id);
    if (before == next)
        return;
    if (next == TileUpdate::none)
        updates_.remove(id);
    else
        updates_.insert(id, next);
    if (const int row = rowOf(id); row >= 0) {
        const QModelIndex changed = index(row);
        Q_EMIT dataChanged(changed, changed, {UpdateRole});
    }
    Q_EMIT updateChanged(id, before, next);
}

bool ProfilesModel::anyUpdating() const {
    return std::any_of(updates_.cbegin(), updates_.cend(), [](TileUpdate u) { return u == TileUpdate::updating; });
}
