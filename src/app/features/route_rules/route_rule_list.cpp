/*
 * Compares lists by each rule's serialized bytes, position by position, so swapping two different
 * rules makes them unequal.
 */
#include "features/route_rules/route_rule_list.h"

bool RouteRuleList::operator==(const RouteRuleList& other) const {
    if (rules.size() != other.rules.size())
        return false;
    for (qsizetype i = 0; i < rules.size(); ++i) {
        if (rules[i].SerializeAsString() != other.rules[i].SerializeAsString())
            return false;
    }
    return true;
}
