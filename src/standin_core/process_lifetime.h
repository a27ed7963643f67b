#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace standin {

// Call before any thread starts: SIGTERM, SIGINT and SIGHUP are then only seen by waitForEnd, and a write to a
// closed pipe fails instead of killing the process.
void prepareProcessSignals();

// Lifts the soft limit on open descriptors to the hard one: a server holds one per connection, and a flood of
// connections should meet the connection bound, not the descriptor limit. Returns the limit now in force.
long raiseDescriptorLimit();

struct Lifetime {
    bool watchStdin = true; // end when standard input closes; its lines go to onLine
    pid_t ownerPid = 0;     // end when this process is gone (0: no owner)
    std::optional<std::chrono::steady_clock::time_point> alarmAt; // end with Alarm at this time
    std::function<void(std::string_view line)> onLine;
};

enum class EndReason { StdinClosed, Signal, OwnerGone, Alarm };

// Blocks until one of the lifetime's ends comes. Checks the owner at least once a second.
EndReason waitForEnd(const Lifetime& lifetime);

// One line on standard output, flushed at once (the readiness protocol is read line by line).
void printLine(std::string_view line);

} // namespace standin
