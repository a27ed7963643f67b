/*
 * Keeps elements in due order across one lane per delay, and tells each element its lane and index
 * so that remove() reaches its entry directly. push() normally appends; remove() only nulls the
 * entry, and earliest(), which serves both top() and pop(), skips nulled entries once they reach a
 * front. Two counters drive the housekeeping: waiting_ counts the elements still queued, entries_
 * also the nulled entries not yet dropped.
 */
#include "state/disposal_queue.h"

#include "state/element.h"

#include <algorithm>

namespace platform::provider_detail {
namespace {

bool before(const DisposalQueue::Due& a, const DisposalQueue::Due& b) {
    return a.atMs != b.atMs ? a.atMs < b.atMs : a.sequence < b.sequence;
}

} // namespace

void DisposalQueue::push(ElementBase& element, qint64 delayMs, qint64 atMs, quint64 sequence) {
    Lane& lane = laneOf(delayMs);
    const Due entry{atMs, sequence, &element};
    element.disposalLane_ = static_cast<std::uint32_t>(&lane - lanes_.data());
    if (lane.empty() || !before(entry, lane.entries.back())) {
        element.disposalIndex_ = lane.entries.size();
        lane.entries.push_back(entry);
    } else {
        // A clock set back: kept in due order all the same.
        const auto at = std::upper_bound(lane.entries.begin() + static_cast<std::ptrdiff_t>(lane.head),
                                         lane.entries.end(), entry, before);
        const auto index = static_cast<std::size_t>(at - lane.entries.begin());
        lane.entries.insert(at, entry);
        // With due times 100 and 200 at indexes 0 and 1, a push for 150 lands at index 1, so the
        // element due at 200 must learn its new index 2.
        placeFrom(lane, index);
    }
    ++waiting_;
    ++entries_;
}

void DisposalQueue::remove(ElementBase& element) {
    lanes_[element.disposalLane_].entries[element.disposalIndex_].element = nullptr;
    left();
    // With 10 still waiting, the sweep starts at 85 entries; after the last removal both counts
    // are 0 and it is skipped.
    if (entries_ > 2 * waiting_ + 64)
        dropEmptyEntries();
}

DisposalQueue::Due DisposalQueue::top() {
    return earliest().front();
}

void DisposalQueue::pop() {
    popFront(earliest());
    left();
}

void DisposalQueue::clear() {
    std::vector<Lane>().swap(lanes_);
    waiting_ = 0;
    entries_ = 0;
}

DisposalQueue::Lane& DisposalQueue::laneOf(qint64 delayMs) {
    for (Lane& lane : lanes_) {
        if (lane.delayMs == delayMs)
            return lane;
    }
    // Growing the vector may move the lanes, so elements store a lane's index, not its address.
    return lanes_.emplace_back(Lane{delayMs, {}});
}

DisposalQueue::Lane& DisposalQueue::earliest() {
    Lane* first = nullptr;
    for (Lane& lane : lanes_) {
        while (!lane.empty() && !lane.front().element)
            popFront(lane);
        if (!lane.empty() && (!first || before(lane.front(), first->front())))
            first = &lane;
    }
    return *first;
}

void DisposalQueue::popFront(Lane& lane) {
    ++lane.head;
    --entries_;
    if (lane.empty()) {
        lane.entries.clear();
        lane.head = 0;
    }
}

void DisposalQueue::left() {
    // Empty entries go with the last waiting element.
    if (--waiting_ == 0)
        reset();
}

void DisposalQueue::reset() {
    for (Lane& lane : lanes_) {
        lane.entries.clear();
        lane.head = 0;
    }
    entries_ = 0;
}

void DisposalQueue::dropEmptyEntries() {
    for (Lane& lane : lanes_) {
        // popFront() leaves the element pointers in the entries before head, so these go first:
        // the null test would keep them and placeFrom() would write to elements already popped.
        lane.entries.erase(lane.entries.begin(), lane.entries.begin() + static_cast<std::ptrdiff_t>(lane.head));
        std::erase_if(lane.entries, [](const Due& entry) { return !entry.element; });
        lane.head = 0;
        placeFrom(lane, 0);
    }
    entries_ = waiting_;
}

void DisposalQueue::placeFrom(Lane& lane, std::size_t first) {
    for (std::size_t i = first; i < lane.entries.size(); ++i) {
        if (ElementBase* element = lane.entries[i].element)
            element->disposalIndex_ = i;
    }
}

} // namespace platform::provider_detail
