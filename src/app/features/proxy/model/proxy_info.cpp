/*
 * Answers the info dialog's questions about an outbound from the core's messages, without keeping
 * state. resolve finds the current entry for a tag, and the other functions judge whatever entry
 * they are given.
 */
#include "features/proxy/model/proxy_info.h"

#include "features/proxy/model/outbound_rules.h"

namespace proxy_info {

bool canShare(const kcore::OutboundInfo& info) {
    if (info.is_group() || isHiddenTag(QString::fromStdString(info.tag())))
        return false;
    const QString type = QString::fromStdString(info.type());
    // The whole type is compared, in any case: "Direct" is refused, while a type that merely
    // contains "dns" is not.
    for (const auto* plain : {"direct", "block", "dns"}) {
        if (type.compare(QLatin1String(plain), Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

QString name(const kcore::OutboundInfo& info) {
    const auto& shown = info.tag_display().empty() ? info.tag() : info.tag_display();
    // Cleaned first, then cut at " § ": "DE § 2" gives "DE".
    return baseTag(shownTag(shown));
}

Status statusOf(const kcore::OutboundInfo& info) {
    switch (info.status()) {
    case kcore::CONNECTING:
        return Status::connecting;
    case kcore::REGISTERING:
        return Status::registering;
    case kcore::SEARCHING:
        return Status::searching;
    case kcore::RECONNECTING:
        return Status::reconnecting;
    case kcore::FAILED:
        return Status::failed;
    default:
        // The type is consulted only when no status above applied, so a connecting outbound with
        // an invalid type still shows connecting.
        return OutboundInfoCard::isInvalid(info) ? Status::failed : Status::ready;
    }
}

kcore::OutboundInfo resolve(const kcore::OutboundInfo& input, const std::shared_ptr<const kcore::OutboundGroup>& shown,
                            const kcore::OutboundGroupList* main) {
    // Either source may be null and is then skipped. The result is a copy, so it stays valid after
    // the lists are replaced.
    if (shown) {
        for (const auto& item : shown->items()) {
            if (item.tag() == input.tag())
                return item;
        }
    }
    if (main) {
        // has_chain_hop is asked first because an unset message reads as a default one, whose
        // empty tag would equal an empty input tag.
        if (main->has_chain_hop() && main->chain_hop().tag() == input.tag())
            return main->chain_hop();
        for (const auto& group : main->items()) {
            for (const auto& item : group.items()) {
                if (item.tag() == input.tag())
                    return item;
            }
        }
    }
    return input;
}

bool showsPsiphonRegion(ChainStatus status, ChainMode unblockerMode, ChainMode extraSecurityMode,
                        const kcore::OutboundGroupList* main, const std::string& tag) {
    // Each status looks at its own mode only: under unblocker, psiphon as the extra security mode
    // does not count.
    const bool psiphon = (status == ChainStatus::unblocker && unblockerMode == ChainMode::psiphon) ||
                         (status == ChainStatus::extraSecurity && extraSecurityMode == ChainMode::psiphon);
    return psiphon && main && main->has_chain_hop() && main->chain_hop().tag() == tag;
}

} // namespace proxy_info
