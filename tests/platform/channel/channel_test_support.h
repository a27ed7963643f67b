#pragma once

#include <QCoreApplication>
#include <QTest>

#include "wait.h"

namespace channel_test {

using testsupport::waitUntil;

// Delivers everything already queued, and what that queues in turn, so a message that must not arrive would have.
inline void drainEvents() {
    for (int round = 0; round < 10; ++round)
        QCoreApplication::processEvents();
}

} // namespace channel_test
