#pragma once

#include <kcore.pb.h>
#include <optional>
#include <string>

namespace standin {

// Where a tested outbound leaves the network, made up believably from its tag: a documentation-range address, the
// region of a flag in the tag (else one of a few common ones) and a hosting organisation.
kcore::IpInfo exitInfoOf(const std::string& tag);

// The chained hop the settings turn on ("chain-status": "extra_security" or "unblocker"), with the delay it answers
// in; none while the chain is off or the settings say nothing of it.
std::optional<kcore::OutboundInfo> chainHopOf(const std::string& settingsJson);

} // namespace standin
