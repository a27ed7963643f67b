#pragma once

#include "korvanecore/core_interface/grpc_call.h"

#include <chrono>

// The limits callers put on core calls. Calls not listed get none: Start (its caller repeats and waits on the status
// stream instead), FetchUrl (the request carries its own time-out) and SayHello (see CoreInterfaceDesktop).
namespace coreCallLimits {

using namespace std::chrono_literals;

inline CallLimit stop(bool quiet) {
    return CallLimit::waitLimit(quiet ? 5s : 2s);
}
inline const CallLimit selectOutbound = CallLimit::deadline(1s);
inline const CallLimit getSystemInfo = CallLimit::deadline(3s);
inline const CallLimit outboundsInfoFirstReply = CallLimit::deadline(3s);
inline const CallLimit inlineExportDiagnostics = CallLimit::deadline(5s);
inline const CallLimit adminStop = CallLimit::waitLimit(8s);
inline const CallLimit adminStatus = CallLimit::waitLimit(3s);
inline const CallLimit adminReload = CallLimit::waitLimit(30s);

} // namespace coreCallLimits
