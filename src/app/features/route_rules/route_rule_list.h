#pragma once

#include "route_rule.pb.h"

#include <QList>

// The user's route rules in order, built-in rules included; after every change each rule's list_order is its
// position.
struct RouteRuleList {
    QList<config::Rule> rules;

    bool operator==(const RouteRuleList& other) const;
};
