#pragma once

#include "korvanecore/message_equality.h"
#include "singbox/model/option_enums.h"
#include "state/providers.h"

#include <QString>

#include <kcore.pb.h>
#include <optional>

// How the server in use answers: a valid delay, not tested yet, a failed test, or waiting for the unblocker hop.
enum class StepStatus { connected, connecting, failed, waiting };

// What the home screen shows of the outbound in use.
struct ActiveProxyCardData {
    kcore::OutboundInfo server;
    StepStatus serverStatus = StepStatus::connecting;
    // The first active group, where a switch to the fastest member is made.
    QString groupTag;
    // The hand-picked server fails while the group's fastest member answers.
    bool offerFastest = false;

    // None when the list has no first group with an item.
    static std::optional<ActiveProxyCardData> from(const kcore::OutboundGroupList& list, ChainStatus chainStatus);

    bool operator==(const ActiveProxyCardData&) const = default;
};

class ActiveProxyCard : public platform::Notifier<std::optional<ActiveProxyCardData>> {
public:
    State build(platform::Ref& ref) override;
};

extern const platform::NotifierProvider<ActiveProxyCard> activeProxyCardProvider;
