// What leaving the rule page does with the working copy: the route's exit hook asks through this session.
#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/router/app_router/routing_config_notifier.h"
#include "features/route_rules/rule_notifier.h"
#include "gen/translations.h"

namespace {

class RouteRuleEditSession final : public RuleEditSession {
public:
    // The session lives as long as the container (its provider is kept alive and depends on nothing), so its
    // Ref stays usable.
    explicit RouteRuleEditSession(platform::Ref ref) : ref_(std::move(ref)) {}

    bool isEdited(int orderId) override {
        try {
            return ref_.notifier(ruleNotifierProvider(RuleId{orderId})).isEdited();
        } catch (...) {
            // No working copy could be made: nothing was edited.
            return false;
        }
    }

    QCoro::Task<bool> save(int orderId) override {
        auto& notifier = ref_.notifier(ruleNotifierProvider(RuleId{orderId}));
        if (notifier.save())
            co_return true;
        // The rule was replaced while it was edited (an import): saving would overwrite another rule.
        const auto ref = ref_;
        auto loading = ref.readFuture(translationsProvider);
        const auto texts = co_await loading;
        ref.read(inAppNotificationControllerProvider)
            ->showErrorToast(texts->pages().settings().routing().routeRule().rule().goneNotSaved());
        co_return false;
    }

private:
    platform::Ref ref_;
};

} // namespace

std::shared_ptr<RuleEditSession> makeRuleEditSession(platform::Ref& ref) {
    return std::make_shared<RouteRuleEditSession>(ref);
}
