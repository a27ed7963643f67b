#pragma once

#include "async/clock.h"

#include <QCoro/QCoroTask>

#include <chrono>

class QThread;

namespace platform {

// Starts `thread` and answers whether it ended within `limit`. Its end is watched from before the start, so a
// thread that ends before the wait begins is not missed. The thread deletes itself once it has ended, in time or
// not: the caller must not touch it after this call.
QCoro::Task<bool> startAndAwaitEnd(QThread* thread, std::chrono::milliseconds limit, Clock& clock = Clock::system());

} // namespace platform
