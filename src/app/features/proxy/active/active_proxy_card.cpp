/*
 * Derives the home screen's card from the main outbounds and the chain status. The notifier
 * watches both and passes them to ActiveProxyCardData::from(), which resolves the server, rates
 * its delay and decides whether to offer the fastest member. While the outbounds are loading,
 * failed or empty there is no card.
 */
#include "features/proxy/active/active_proxy_card.h"

#include "features/proxy/active/main_outbounds_notifier.h"
#include "features/proxy/model/outbound_rules.h"
#include "features/settings/data/config_options.h"

namespace {

// A delay of 0 means not tested yet; any other value that isn't valid counts as a failed test.
StepStatus statusOfDelay(qint64 delay) {
    if (isValidDelay(delay))
        return StepStatus::connected;
    return delay == 0 ? StepStatus::connecting : StepStatus::failed;
}

// The pointer leads into list and is good only as long as list lives unchanged; null means no
// group has the tag.
const kcore::OutboundGroup* groupTagged(const kcore::OutboundGroupList& list, const std::string& tag) {
    for (const auto& group : list.items()) {
        if (group.tag() == tag)
            return &group;
    }
    return nullptr;
}

} // namespace

std::optional<ActiveProxyCardData> ActiveProxyCardData::from(const kcore::OutboundGroupList& list,
                                                             ChainStatus chainStatus) {
    if (list.items_size() == 0 || list.items(0).items_size() == 0)
        return std::nullopt;
    const auto& first = list.items(0);
    const auto& choice = first.items(0);
    ActiveProxyCardData data;
    // A selector's choice that is itself a group: the member that group chose.
    const auto* chosenGroup = groupTagged(list, choice.tag());
    // If the first group chose "lowest" and a group of that tag lists X first, the server is X. A
    // group without items leaves the choice itself.
    data.server = chosenGroup && chosenGroup->items_size() > 0 ? chosenGroup->items(0) : choice;
    data.serverStatus = statusOfDelay(data.server.url_test_delay());
    if (chainStatus == ChainStatus::unblocker) {
        const bool hopConnected = list.has_chain_hop() && list.chain_hop().status() == kcore::READY &&
                                  isValidDelay(list.chain_hop().url_test_delay());
        // Overrides the server's own result, even a valid one, until the hop is ready and answers.
        if (!hopConnected)
            data.serverStatus = StepStatus::waiting;
    }
    data.groupTag = QString::fromStdString(first.tag());
    const auto* lowest = groupTagged(list, "lowest");
    // Uses the status after the unblocker check, so a waiting server gets no offer. A choice that
    // is itself a group gets none either, as it wasn't picked by hand.
    data.offerFastest = data.serverStatus == StepStatus::failed && !choice.is_group() && first.selectable() &&
                        lowest && lowest->items_size() > 0 && isValidDelay(lowest->items(0).url_test_delay());
    return data;
}

ActiveProxyCard::State ActiveProxyCard::build(platform::Ref& ref) {
    const auto& outbounds = ref.watch(mainOutboundsNotifierProvider);
    if (outbounds.isLoading() || outbounds.hasError() || !outbounds.valueOrNull())
        return std::nullopt;
    return ActiveProxyCardData::from(*outbounds.valueOrNull(), ref.watch(ConfigOptions::chainStatus));
}

const platform::NotifierProvider<ActiveProxyCard> activeProxyCardProvider{"activeProxyCardProvider",
                                                                          platform::Lifetime::keepAlive()};
