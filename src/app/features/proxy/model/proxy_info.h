#pragma once

#include "features/chain/model/chain_mode.h"
#include "singbox/model/option_enums.h"

#include <QString>

#include <kcore.pb.h>
#include <memory>
#include <optional>

// What the proxy info dialog decides about one outbound.
namespace proxy_info {

// Groups, hidden outbounds and the direct, block and dns outbounds cannot be shared or copied.
bool canShare(const kcore::OutboundInfo& info);
// The base tag of tagDisplay, or of tag when tagDisplay is empty.
QString name(const kcore::OutboundInfo& info);

// The header's status chip, first match wins: connecting, registering, searching, reconnecting, failed (or an
// invalid type), ready.
enum class Status { connecting, registering, searching, reconnecting, failed, ready };
Status statusOf(const kcore::OutboundInfo& info);

// The outbound to show for the one the dialog opened with: the same tag in the proxy list's group, else the chain
// hop or the first item with the tag over the core's main groups, else the input itself.
kcore::OutboundInfo resolve(const kcore::OutboundInfo& input, const std::shared_ptr<const kcore::OutboundGroup>& shown,
                            const kcore::OutboundGroupList* main);

// The Psiphon region row shows for the chain hop of a Psiphon chain only.
bool showsPsiphonRegion(ChainStatus status, ChainMode unblockerMode, ChainMode extraSecurityMode,
                        const kcore::OutboundGroupList* main, const std::string& tag);

} // namespace proxy_info
