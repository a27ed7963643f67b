/*
 * Watches the running core's outbounds and asks the user whether to search deeper for one that
 * found no way through. Each new list goes through deepSearchCandidate(), and its result goes to
 * offer(), which asks, waits and then starts the search in the repository. The tags already
 * offered and the flag for an open question are shared between the listeners and that coroutine,
 * which may outlive the notifier.
 */
#include "features/proxy/notifier/deep_search_prompt.h"

#include "async/detached.h"
#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/router/dialog/dialog_notifier.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/proxy/active/main_outbounds_notifier.h"
#include "features/proxy/data/proxy_repository_provider.h"
#include "features/proxy/model/outbound_rules.h"
#include "features/proxy/notifier/proxy_toast.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"

#include <QPointer>

std::optional<kcore::OutboundInfo> deepSearchCandidate(const kcore::OutboundGroupList& list, ChainStatus chainStatus) {
    // Tested before any delay is looked at, so this hop is offered even when other outbounds
    // answer.
    if (chainStatus == ChainStatus::unblocker && list.has_chain_hop() && list.chain_hop().deep_search_available())
        return list.chain_hop();
    std::vector<const kcore::OutboundInfo*> all;
    for (const auto& group : list.items()) {
        for (const auto& item : group.items())
            all.push_back(&item);
    }
    if (list.has_chain_hop())
        all.push_back(&list.chain_hop());
    // A single valid delay anywhere, the hop's included, ends the matter: something already works.
    for (const auto* item : all) {
        if (isValidDelay(item->url_test_delay()))
            return std::nullopt;
    }
    for (const auto* item : all) {
        if (item->deep_search_available())
            return *item;
    }
    return std::nullopt;
}

DeepSearchPrompt::DeepSearchPrompt()
    : AppLogger(QStringLiteral("DeepSearchPrompt")) {}

platform::Unit DeepSearchPrompt::build(platform::Ref& ref) {
    // Both starting and stopping empty the set, so a tag may be offered again in the next running
    // period.
    ref.listen(serviceRunningProvider, [this](const std::optional<bool>& previous, const bool& next) {
        if (previous != next)
            offeredTags_.clear();
    });
    ref.listen(mainOutboundsNotifierProvider,
               [this](const platform::AsyncValue<kcore::OutboundGroupList>& outbounds) {
                   const auto* list = outbounds.valueOrNull();
                   if (!list || !this->ref().read(serviceRunningProvider))
                       return;
                   if (auto candidate = deepSearchCandidate(*list, this->ref().read(ConfigOptions::chainStatus)))
                       platform::startDetached(offer(std::move(*candidate)));
               });
    return platform::unit;
}

QCoro::Task<void> DeepSearchPrompt::offer(kcore::OutboundInfo candidate) {
    const QString tag = QString::fromStdString(candidate.tag());
    // A candidate dropped because another question is open is not recorded, so a later list can
    // still offer it.
    if (asking_ || offeredTags_.contains(tag))
        co_return;
    // Recorded before the answer is known: a no, or a dialog that fails, also counts as offered.
    offeredTags_.insert(tag);
    asking_ = true;
    loggy().info(QStringLiteral("search of [") + tag + QStringLiteral("] found nothing, offering a deep search"));
    QPointer<DeepSearchPrompt> self(this);
    bool answer = false;
    try {
        auto asking = ref().notifier(dialogNotifierProvider).showDeepSearch(OutboundInfoCard::name(candidate));
        answer = co_await asking;
    } catch (...) {
        // Without this reset a failed dialog would block every later question. The flag is touched
        // only while the notifier still exists.
        if (self)
            asking_ = false;
        throw;
    }
    if (!self)
        co_return;
    asking_ = false;
    // The service may have stopped while the question was open; a yes then starts nothing.
    if (!answer || !ref().read(serviceRunningProvider))
        co_return;
    const auto repository = ref().read(proxyRepositoryProvider);
    const auto result = co_await repository->startDeepSearch(tag)();
    if (!self || result)
        co_return;
    loggy().warning(QStringLiteral("error starting deep search: ") + result.error().toString());
    toastProxyError(ref(), [](const Translations& t) { return t.pages().proxies().deepSearch().failed(); });
}

const platform::NotifierProvider<DeepSearchPrompt> deepSearchPromptProvider{"deepSearchPromptProvider",
                                                                            platform::Lifetime::keepAlive()};
