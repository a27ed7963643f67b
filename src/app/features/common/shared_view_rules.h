#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <set>
#include <vector>

// The marquee of a one-line text wider than its box: how far (in logical pixels) the text is moved to the leading
// side at a time since the start. It rests 2 s at the start, moves to the end at 30 px/s, rests 2 s, moves back,
// and repeats. Nothing moves when the text fits.
double marqueeOffset(qint64 elapsedMs, double overflow);
inline constexpr double marqueeSpeed = 30.0;   // px/s
inline constexpr qint64 marqueePauseMs = 2000; // at each end

// Where a menu of `size` opens for an anchor (global rectangles): under it, from its leading edge; moved inside the
// anchor's window across, then inside the screen's available area (`area`); above the anchor when there is no room
// under it.
QPoint adaptiveMenuPosition(const QRect& anchor, QSize size, const QRect& window, const QRect& area, bool rtl);

// The children an animated switch lays out: which of the previous children (oldest first, with optional keys)
// stay beside the current one. Walking from the newest, a key already seen (the current child's first) drops
// that child; children without key always stay. Answers the indexes kept, oldest first.
template <typename Key>
std::vector<std::size_t> uniqueKeysLayout(const std::optional<Key>& current,
                                          const std::vector<std::optional<Key>>& previous) {
    std::set<Key> seen;
    if (current)
        seen.insert(*current);
    std::vector<std::size_t> kept;
    for (std::size_t i = previous.size(); i-- > 0;) {
        const auto& key = previous[i];
        if (!key || seen.insert(*key).second)
            kept.push_back(i);
    }
    return {kept.rbegin(), kept.rend()};
}
