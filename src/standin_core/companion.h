#pragma once

#include "companion_protocol.h"
#include "fault_plan.h"
#include "listen_address.h"

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace standin {

// The companion core's command line: "core --base-dir B --working-dir W --temp-dir T --listen 127.0.0.1:P
// --mode M --owner-pid PID [--debug] [--port-fallback] [--fault LIST]".
struct CompanionOptions {
    std::filesystem::path baseDir;
    std::filesystem::path workingDir;
    std::filesystem::path tempDir;
    ListenAddress listen;
    int mode = 1;
    pid_t ownerPid = 0;
    bool debug = false;
    bool portFallback = false; // a taken port makes it listen on a free one of the same host
    FaultPlan faults;
};

// `args` are the words after "core"; `faultsFromEnvironment` is applied before any --fault.
std::expected<CompanionOptions, std::string> parseCompanionArguments(std::span<const std::string> args,
                                                                     std::string_view faultsFromEnvironment);

// Serves kcore.Core and hello.Hello over mutual TLS until standard input closes, a termination signal arrives or
// the owner is gone. Prints "KORVANE_CORE_READY <Base64 of the certificate PEM>" once it serves (followed by
// " port=<N>" when it picked its own port: port 0 asked for, or the one asked for taken), or
// "KORVANE_CORE_ERROR <text>" and returns 1 when it cannot.
int runCompanion(const CompanionOptions& options, const std::string& secret);

} // namespace standin
