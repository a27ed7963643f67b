#pragma once

#include "route_rule.pb.h"

#include <QString>
#include <QStringList>
#include <optional>

// The optional parts of a rule built in code (the built-in rules and the rule editor).
struct RuleParts {
    std::optional<QString> name;
    std::optional<config::Network> network;
    QStringList ruleSets;
    QStringList ipCidrs;
    QStringList domainSuffixes;
};

config::Rule makeRule(config::Outbound outbound, const RuleParts& parts = {});
config::RouteRule makeRouteRule(const QList<config::Rule>& rules = {});
