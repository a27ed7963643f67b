#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace standin {

// Misbehaviour on demand, so tests can provoke every failure path of the client. Written as a comma-separated
// list of `name` or `name=value` in KORVANE_STANDIN_FAULTS or after --fault (see docs/standin-core.md).
struct FaultPlan {
    std::chrono::milliseconds slowReady{0};       // slow-ready=MS: wait before the readiness line
    bool panicBeforeReady = false;                // panic: "panic: ..." on stderr and in the crash file, exit 2
    std::chrono::milliseconds crashAfterReady{0}; // crash-after-ready=MS: the same panic MS after readiness
    int inUseStarts = 0;                          // in-use=N: the first N starts report "address already in use"
    int notStoppedReplies = 0;                    // not-stopped=N: the first N Start calls answer INSTANCE_NOT_STOPPED
    bool alertAfterStarting = false;              // start-alert: STARTING is followed by STOPPED with an alert
    int streamLimit = 0;                          // stream-limit=N: every server stream ends after N messages
    bool newCertificate = false;                  // new-cert: a fresh server certificate on every start
    bool ignoreStdin = false;                     // ignore-stdin: a closed standard input does not end the core
    int statusRate = 0;                           // status-rate=N: the status stream repeats the status N times a second
    std::chrono::milliseconds startDelay{300};    // start-delay=MS: STARTING lasts MS before STARTED (benchmarks: 0)
    int answerLimit = 0;                          // answer-limit=BYTES: a smaller largest Parse answer (0: 64 MiB less 64 KiB)

    // Later entries override earlier ones, so a --fault list can refine the environment's.
    std::expected<void, std::string> apply(std::string_view list);
};

inline constexpr std::string_view kFaultsVariable = "KORVANE_STANDIN_FAULTS";

} // namespace standin
