/*
 * Checks that the rule factories fill in just the parts a caller names, by comparing the
 * field-number JSON of a bare and a full rule, and that a rule list keeps the order it was given.
 */
#include "korvanecore/route_rule_factory.h"
#include "korvanecore/route_rule_json.h"

#include <gtest/gtest.h>

TEST(RouteRuleFactory, setsOnlyTheGivenParts) {
    const config::Rule bare = makeRule(config::block);
    EXPECT_EQ(ruleToFieldNumberJson(bare).dump(), R"({"4":3})");

    const config::Rule full =
        makeRule(config::direct, {.name = QStringLiteral("Local"),
                                  .network = config::udp,
                                  .ruleSets = {QStringLiteral("geoip-private")},
                                  .ipCidrs = {QStringLiteral("10.0.0.0/8")},
                                  .domainSuffixes = {QStringLiteral(".lan"), QStringLiteral(".local")}});
    // Key 2, the enabled flag, is missing because the factory leaves it at false.
    EXPECT_EQ(ruleToFieldNumberJson(full).dump(),
              R"({"3":"Local","4":1,"5":["geoip-private"],"9":2,"13":["10.0.0.0/8"],"16":[".lan",".local"]})");

    const config::RouteRule routeRule = makeRouteRule({bare, full});
    ASSERT_EQ(routeRule.rules_size(), 2);
    EXPECT_EQ(routeRule.rules(1).name(), "Local");
    EXPECT_EQ(makeRouteRule().rules_size(), 0);
}
