#pragma once

#include "async/clock.h"

#include <QCoro/QCoroTask>
#include <chrono>

// Whether something accepts TCP connections on 127.0.0.1:port within the time-out. Never fails: port 0, a refusal,
// a time-out or any other error answer false.
QCoro::Task<bool> isPortOpen(int port, platform::Clock& clock, std::chrono::milliseconds timeout);
