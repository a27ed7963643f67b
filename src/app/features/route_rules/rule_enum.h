#pragma once

#include "core/preferences/preference_enums.h"
#include "route_rule.pb.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

class Translations;

// The fields of a route rule in field-number order: a value's position plus one is its field's number. The list
// editor's route names a field by the value's name.
enum class RuleEnum {
    listOrder, enabled, name, outbound, ruleSet, packageName, processName, processPath, network, portRange,
    sourcePortRange, protocol, ipCidr, sourceIpCidr, domain, domainSuffix, domainKeyword, domainRegex
};

template <> struct EnumNames<RuleEnum> {
    static constexpr std::array names{"listOrder",  "enabled",         "name",         "outbound",    "ruleSet",
                                      "packageName", "processName",    "processPath",  "network",     "portRange",
                                      "sourcePortRange", "protocol",   "ipCidr",       "sourceIpCidr", "domain",
                                      "domainSuffix", "domainKeyword", "domainRegex"};
};

// What a field holds: a text, a switch, an enumeration value by its number, or a list of texts or of numbers.
using RuleFieldValue = std::variant<QString, bool, int, QStringList, QList<int>>;
// An entered text's error message, none when it is valid.
using RuleValidator = std::function<std::optional<QString>(const QString&)>;

namespace rule_fields {

std::optional<RuleEnum> byName(const QString& name);
// The field's name in the rule's JSON form ("rule_set", "domain_suffix", …).
QString jsonName(RuleEnum field);
// Whether the field is a list of texts (the fields the generic list editor edits).
bool isTextList(RuleEnum field);
// The field's values as texts; empty for a field that is no list of texts.
QStringList textList(const config::Rule& rule, RuleEnum field);
// The rule with one field replaced (a list replaces the whole repeated field). An enumeration number the field's
// enumeration lacks leaves it at its default. A value of the wrong kind for the field changes nothing.
config::Rule with(config::Rule rule, RuleEnum field, const RuleFieldValue& value);
// Equal field by field.
bool same(const config::Rule& a, const config::Rule& b);

} // namespace rule_fields

// The field's title: the rule page's row title for it.
QString present(RuleEnum field, const Translations& t);
// The field's check of an entered value; empty for a field without one.
RuleValidator validator(RuleEnum field, const Translations& t);
