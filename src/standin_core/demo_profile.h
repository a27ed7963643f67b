#pragma once

#include <string>

namespace standin {

// A profile of `count` proxies for trying the proxy views by hand and for benchmarks: flags of many regions in the
// tags, several protocols, a detour chain, a WireGuard endpoint, and servers whose names make the stand-in report
// every row state (see CoreEngine): ".invalid" never answers, and the first label "resting", "connecting",
// "registering", "searching", "reconnecting" or "failed" gives that state. Plain HTTP, a "none" and a weak cipher
// and insecure TLS make insecure rows. Deterministic: the same count gives the same text.
std::string demoProfile(int count);

} // namespace standin
