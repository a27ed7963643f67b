#pragma once

#include <QtGlobal>

#include <vector>

namespace platform::provider_detail {

class ElementBase;

// The auto-dispose elements of a container waiting for their due time, earliest first, ties in the order they came
// (their sequence). One lane per delay: with a clock that only moves on, entries of one delay come in due order, so
// each lane is a FIFO and the earliest entry is at the front of one of a few lanes. Adding, taking the earliest and
// taking one out cost constant time and no allocation per element, where a tree node per element made the allocator
// most of the cost of a large disposal.
//
// An element knows where its entry is; taking it out leaves an empty entry, skipped at the front and dropped when
// empty entries outnumber waiting ones (the elements whose entries move are told their new place). So no entry ever
// names an element that left the queue.
//
// The lanes keep their capacity when the queue drains (24 bytes per element at the most that waited at once) and give
// it back with the container: freeing them at the end of a large disposal made the allocator sort every chunk the
// disposal had freed, which cost more than the disposal itself.
class DisposalQueue {
public:
    struct Due {
        qint64 atMs;
        quint64 sequence;
        ElementBase* element;
    };

    // `sequence` grows with every push; `element` is not in the queue.
    void push(ElementBase& element, qint64 delayMs, qint64 atMs, quint64 sequence);
    // `element` is in the queue.
    void remove(ElementBase& element);
    bool empty() const { return waiting_ == 0; }
    // The earliest waiting element; the queue must not be empty.
    Due top();
    // Takes out the element top() named.
    void pop();
    // Empties the queue and gives its memory back.
    void clear();

private:
    // A FIFO: entries before `head` have left.
    struct Lane {
        qint64 delayMs;
        std::vector<Due> entries; // in due order; element null once taken out
        std::size_t head = 0;

        bool empty() const { return head == entries.size(); }
        Due& front() { return entries[head]; }
    };

    Lane& laneOf(qint64 delayMs);
    // The lane whose front entry is the earliest waiting one (empty fronts dropped on the way).
    Lane& earliest();
    void popFront(Lane& lane);
    void left();
    // Empties the queue, keeping its capacity.
    void reset();
    void dropEmptyEntries();
    void placeFrom(Lane& lane, std::size_t first);

    std::vector<Lane> lanes_;
    std::size_t waiting_ = 0;
    std::size_t entries_ = 0;
};

} // namespace platform::provider_detail
