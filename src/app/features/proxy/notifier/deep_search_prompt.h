#pragma once

#include "async/result.h"
#include "core/logger/logger.h"
#include "singbox/model/option_enums.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <kcore.pb.h>
#include <optional>

// The outbound to offer a deep search for: the unblocker hop when it offers one; otherwise, when no outbound of
// the list answers, the first (groups in order, then the hop) that offers one.
std::optional<kcore::OutboundInfo> deepSearchCandidate(const kcore::OutboundGroupList& list, ChainStatus chainStatus);

// Asks once per running period and tag whether to keep searching for an outbound that found no way through, and
// on a yes tells the core to search on. One question at a time; candidates meanwhile are dropped.
class DeepSearchPrompt : public platform::Notifier<platform::Unit>, private AppLogger {
public:
    DeepSearchPrompt();

    platform::Unit build(platform::Ref& ref) override;

private:
    QCoro::Task<void> offer(kcore::OutboundInfo candidate);

    QSet<QString> offeredTags_;
    bool asking_ = false;
};

extern const platform::NotifierProvider<DeepSearchPrompt> deepSearchPromptProvider;
