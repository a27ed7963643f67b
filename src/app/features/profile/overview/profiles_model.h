#pragma once

#include "features/profile/model/profile_entity.h"
#include "features/profile/model/profile_list_change.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>

#include <vector>

// The update state a tile shows for its profile.
enum class TileUpdate { none, updating, updated, failed };

// The profile list as rows keyed by id. A new list is diffed against the shown one: rows of profiles that stayed
// keep their place in the model (only their changed data is announced), others are removed, inserted or moved
// (one moved row as a row move, a new order as a layout change).
class ProfilesModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { ProfileRole = Qt::UserRole + 1, UpdateRole, IdRole };

    explicit ProfilesModel(QObject* parent = nullptr);
    ~ProfilesModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // True when rows came, went or moved; false when only the data of rows changed.
    bool setProfiles(const std::vector<ProfileEntity>& profiles);
    // Takes the list that follows the shown one by its change alone: the moved row moves, each changed row is
    // replaced and announced, no other row is looked at. False (and nothing done) for a reset or a list of
    // another length; then setProfiles takes it.
    bool applyChange(const std::vector<ProfileEntity>& next, const ProfileListChange& change);
    const std::vector<ProfileEntity>& profiles() const { return profiles_; }
    const ProfileEntity& at(int row) const { return profiles_[static_cast<std::size_t>(row)]; }
    // -1 when no row has that id.
    int rowOf(const QString& id) const;

    void setUpdate(const QString& id, TileUpdate update);
    TileUpdate update(const QString& id) const { return updates_.value(id, TileUpdate::none); }
    bool anyUpdating() const;

Q_SIGNALS:
    // A profile's update state changed (its row, if shown, also announces the new data).
    void updateChanged(const QString& id, TileUpdate from, TileUpdate to);

private:
    // Removes, appends and reorders rows to match; false when that already took the new list whole.
    bool moveRowsTo(const std::vector<ProfileEntity>& next);
    void announceChanged(const std::vector<ProfileEntity>& next);
    // One row taken out and put back at its new place, with the numbers of the rows between.
    void moveRow(const ProfileRowMove& move);
    void reindex();

    std::vector<ProfileEntity> profiles_;
    QHash<QString, int> rows_;
    QHash<QString, TileUpdate> updates_;
};
