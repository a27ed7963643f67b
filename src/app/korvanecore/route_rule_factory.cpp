/*
 * Builds route-rule messages from Qt values, converting text to UTF-8. Absent optional parts are
 * never set and empty lists add nothing, so a rule made with default parts has only its outbound
 * set.
 */
#include "korvanecore/route_rule_factory.h"

namespace {
void append(google::protobuf::RepeatedPtrField<std::string>* field, const QStringList& values) {
    for (const QString& value : values)
        field->Add(value.toStdString());
}
} // namespace

config::Rule makeRule(config::Outbound outbound, const RuleParts& parts) {
    config::Rule rule;
    rule.set_outbound(outbound);
    if (parts.name)
        rule.set_name(parts.name->toStdString());
    if (parts.network)
        rule.set_network(*parts.network);
    append(rule.mutable_rule_sets(), parts.ruleSets);
    append(rule.mutable_ip_cidrs(), parts.ipCidrs);
    append(rule.mutable_domain_suffixes(), parts.domainSuffixes);
    return rule;
}

config::RouteRule makeRouteRule(const QList<config::Rule>& rules) {
    config::RouteRule routeRule;
    // Copies the rules in list order, leaving the caller's list untouched.
    for (const config::Rule& rule : rules)
        *routeRule.add_rules() = rule;
    return routeRule;
}
