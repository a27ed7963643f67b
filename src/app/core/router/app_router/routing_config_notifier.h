#pragma once

#include "core/logger/logger.h"
#include "router/route_config.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The route table in force and the two flags it was built for. Tables of the same flags are equal, so the router
// switches tables only when the flags change.
struct RoutingConfig {
    std::optional<bool> isMobile; // none: the width class is not known yet and the table is the loading table
    bool showProfiles = false;
    std::shared_ptr<const platform::RouteConfig> config;

    bool isLoading() const { return !isMobile.has_value(); }
    bool operator==(const RoutingConfig& other) const {
        return isMobile == other.isMobile && showProfiles == other.showProfiles;
    }
};

// The table while the width class is unknown: one top-level route "/home" named "home" showing an empty canvas.
// Made once for the run.
const std::shared_ptr<const platform::RouteConfig>& loadingConfig();

// The branch names of a table: "home", "settings" on mobile widths; else "home", "profiles" (with showProfiles),
// "settings", "logs", "about".
QStringList branchNames(bool isMobile, bool showProfiles);
// The position of a branch in that list, -1 when the table has no such branch.
int getIndexOfBranch(bool isMobile, bool showProfiles, const QString& branch);

// The path parameter of the rule routes as an integer; none for "new" or anything else that is no integer.
std::optional<int> ruleOrderId(const platform::RouteState& state);

// The real table for the two flags, in registration order: the shell's branches, then "/intro".
platform::RouteConfig buildRouteConfig(bool isMobile, bool showProfiles, platform::Redirect redirect,
                                       platform::ExitHook ruleExit);

// What leaving the rule editor needs of the route-rule editor: whether the rule with an order id has unsaved edits,
// and saving it (false when it could not be saved; the session then tells the user itself). Null: no rule counts as
// edited.
class RuleEditSession {
public:
    virtual ~RuleEditSession() = default;
    virtual bool isEdited(int orderId) = 0;
    virtual QCoro::Task<bool> save(int orderId) = 0;
};

// The route-rule editor's session (features/route_rules).
std::shared_ptr<RuleEditSession> makeRuleEditSession(platform::Ref& ref);

extern const platform::Provider<std::shared_ptr<RuleEditSession>> ruleEditSessionProvider;

// Builds the route table from the width class and, on wider windows, whether any profile is stored; owns the
// top-level redirect (which takes the run's pending link) and the exit hook of the rule editor.
class RoutingConfigNotifier : public platform::Notifier<RoutingConfig>, private AppLogger {
public:
    RoutingConfigNotifier();

    RoutingConfig build(platform::Ref& ref) override;

    // The redirect of the real table (see appRedirect), fed with the current preferences and profile count.
    std::optional<QString> redirect(const platform::RouteState& state);
    // Leaving the rule editor: saves the rule of a numeric order id when it has unsaved edits, then shows the
    // auto-save toast. Leaving is always allowed.
    QCoro::Task<bool> leaveRule(platform::RouteState state);

    // Called with an import link the redirect took: the hand-off to the add-profile sheet, which runs it after
    // the current frame (the App root installs handOffImportLink).
    std::function<void(const QString& link)> onImportLink;
};

extern const platform::NotifierProvider<RoutingConfigNotifier> routingConfigNotifierProvider;
