#pragma once

#include <QCoreApplication>
#include <QTest>

namespace channel_test {

// Runs the event loop until done() holds; false when it did not within timeoutMs.
template <typename Predicate> bool waitUntil(Predicate done, int timeoutMs = 5000) {
    return QTest::qWaitFor(done, timeoutMs);
}

// Delivers everything already queued, and what that queues in turn, so a message that must not arrive would have.
inline void drainEvents() {
    for (int round = 0; round < 10; ++round)
        QCoreApplication::processEvents();
}

} // namespace channel_test
