#pragma once

#include "features/profile/model/profile_entity.h"

#include <optional>
#include <vector>

// One row taken out of a list and put back at another place; every other row keeps its order.
struct ProfileRowMove {
    int from = 0; // its row in the list before
    int to = 0;   // its row in the list after

    bool operator==(const ProfileRowMove&) const = default;
};

// How a profile list differs from the one before it: the rows whose profile changed (numbered in the new list),
// after at most one row moved (a rename under name sort, a fresh update under update-time sort); or a reset when
// rows came or went, several moved, or there is no list before.
struct ProfileListChange {
    bool reset = true;
    std::vector<int> changedRows;
    std::optional<ProfileRowMove> move;

    bool operator==(const ProfileListChange&) const = default;
};

// The single row whose move turns `before` into `after` (compared by id; both of one size and with the same ids).
// None when the order is the same or more than one move is needed.
std::optional<ProfileRowMove> singleRowMove(const std::vector<ProfileEntity>& before,
                                            const std::vector<ProfileEntity>& after);

ProfileListChange changeBetween(const std::optional<std::vector<ProfileEntity>>& before,
                                const std::vector<ProfileEntity>& after);

// Drops a long list on a pool thread: the rows no other list shares are freed there, not on the thread that lets
// the list go (the GUI thread, or the database's worker before its next statement). A short list goes at once.
void releaseProfilesElsewhere(std::vector<ProfileEntity> list);
