#pragma once

#include <chrono>

// The waits of the core launch; tests shorten them.
struct CoreLaunchLimits {
    std::chrono::milliseconds readiness{60'000}; // a started core must report within this
    std::chrono::milliseconds stopGrace{10'000}; // closed standard input, then SIGKILL
    std::chrono::milliseconds afterKill{5'000};  // the exit after SIGKILL
    std::chrono::milliseconds restartDelay{1'000};   // before an automatic restart
    std::chrono::milliseconds restartWindow{60'000}; // the restart budget's window
    int restartsPerWindow = 3;
    std::chrono::milliseconds hello{10'000};        // SayHello's deadline on a new channel
    std::chrono::milliseconds workerLimit{120'000}; // the library's set-up and key generation on a worker
};
