#pragma once

#include "singbox/model/option_enums.h"

#include <kcore.pb.h>

// The outbound in use: the chain hop while extra security is on and the core reports one, else the first item of
// the first group, else an empty outbound (untested).
kcore::OutboundInfo activeOutboundOf(const kcore::OutboundGroupList& list, ChainStatus chainStatus);
