/*
 * Turns a matched route into its rule editing page, taking the rule's order id, and for list
 * fields the field name, from the route state.
 */
#include "features/route_rules/widget/route_rule_pages.h"

#include "core/router/app_router/routing_config_notifier.h"
#include "features/route_rules/widget/generic_list_page.h"
#include "features/route_rules/widget/rule_page.h"

#include <QLabel>

using namespace Qt::StringLiterals;

QWidget* routeRulePage(platform::ProviderContainer& container, const platform::RouteState& state) {
    if (state.name == u"rule")
        return new RulePage(container, ruleOrderId(state));
    if (state.name == u"packageNames")
        return new PackageNamesPage(container, RuleId{ruleOrderId(state)});
    if (state.name == u"genericList") {
        // A field name that is no rule field is a fault of the route: the unknown-location canvas shows.
        const auto field = rule_fields::byName(state.pathParameter(u"ruleEnum"_s).value_or(QString()));
        // Only text-list fields get past this point, since GenericListPage shows and edits its
        // values as strings. A missing path parameter becomes an empty name and takes the same
        // lookup.
        if (!field || !rule_fields::isTextList(*field))
            return nullptr;
        return new GenericListPage(container, RuleFieldId{RuleId{ruleOrderId(state)}, *field});
    }
    return nullptr;
}
