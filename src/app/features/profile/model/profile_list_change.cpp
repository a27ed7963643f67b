#include "features/profile/model/profile_list_change.h"

#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <cstdlib>

namespace {

bool sameIds(std::vector<ProfileEntity>::const_iterator first, std::vector<ProfileEntity>::const_iterator last,
             std::vector<ProfileEntity>::const_iterator other) {
    return std::equal(first, last, other, [](const ProfileEntity& a, const ProfileEntity& b) { return a.id() == b.id(); });
}

} // namespace

std::optional<ProfileRowMove> singleRowMove(const std::vector<ProfileEntity>& before,
                                            const std::vector<ProfileEntity>& after) {
    if (before.size() != after.size() || before.empty())
        return std::nullopt;
    // The rows between the first and the last place whose id differs are the only ones that can have moved.
    std::size_t first = 0;
    while (first < after.size() && before[first].id() == after[first].id())
        ++first;
    if (first == after.size())
        return std::nullopt;
    std::size_t last = after.size() - 1;
    while (before[last].id() == after[last].id())
        --last;
    const auto b = before.cbegin();
    const auto a = after.cbegin();
    // Down: the first row went to the last place, the rows between came up one.
    if (before[first].id() == after[last].id() && sameIds(b + first + 1, b + last + 1, a + first))
        return ProfileRowMove{static_cast<int>(first), static_cast<int>(last)};
    // Up: the last row went to the first place, the rows between went down one.
    if (before[last].id() == after[first].id() && sameIds(b + first, b + last, a + first + 1))
        return ProfileRowMove{static_cast<int>(last), static_cast<int>(first)};
    return std::nullopt;
}

ProfileListChange changeBetween(const std::optional<std::vector<ProfileEntity>>& before,
                                const std::vector<ProfileEntity>& after) {
    if (!before || before->size() != after.size())
        return {};
    ProfileListChange change{false, {}, {}};
    if (!sameIds(before->cbegin(), before->cend(), after.cbegin())) {
        change.move = singleRowMove(*before, after);
        if (!change.move)
            return {};
        // Two neighbours that swapped places are either one moving: name the one whose profile changed (the renamed).
        const auto [from, to] = *change.move;
        const auto at = [](const std::vector<ProfileEntity>& list, int row) -> const ProfileEntity& {
            return list[static_cast<std::size_t>(row)];
        };
        if (std::abs(from - to) == 1 && at(*before, from) == at(after, to) && !(at(*before, to) == at(after, from)))
            change.move = ProfileRowMove{to, from};
    }
    // The row each new row was before the move.
    const auto previousRow = [&change](int row) {
        if (!change.move)
            return row;
        const auto [from, to] = *change.move;
        if (row == to)
            return from;
        if (from < to && row >= from && row < to)
            return row + 1;
        if (to < from && row > to && row <= from)
            return row - 1;
        return row;
    };
    for (std::size_t row = 0; row < after.size(); ++row) {
        const int was = previousRow(static_cast<int>(row));
        if (!((*before)[static_cast<std::size_t>(was)] == after[row]))
            change.changedRows.push_back(static_cast<int>(row));
    }
    return change;
}

void releaseProfilesElsewhere(std::vector<ProfileEntity> list) {
    constexpr std::size_t longList = 1000;
    if (list.size() < longList)
        return;
    auto dropped = std::make_shared<std::vector<ProfileEntity>>(std::move(list));
    QThreadPool::globalInstance()->start([dropped = std::move(dropped)]() mutable { dropped.reset(); });
}
