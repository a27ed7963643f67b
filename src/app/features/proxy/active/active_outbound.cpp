/*
 * Picks the outbound in use from the core's groups, checking that each list has items before
 * indexing it.
 */
#include "features/proxy/active/active_outbound.h"

kcore::OutboundInfo activeOutboundOf(const kcore::OutboundGroupList& list, ChainStatus chainStatus) {
    if (chainStatus == ChainStatus::extraSecurity && list.has_chain_hop())
        return list.chain_hop();
    if (list.items_size() > 0 && list.items(0).items_size() > 0)
        return list.items(0).items(0);
    return {};
}
