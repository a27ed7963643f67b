/*
 * Checks how a table of nested routes turns a location into a chain of matched routes, and a route
 * name with parameters back into a location. A match runs from the outermost route to the leaf,
 * with one state per route, and tells which branch it lies in. The two directions are tested
 * against each other, so that what one encodes the other decodes.
 */
#include "router/route_table.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The place in branches is the branch number: home is 0 and settings is 1, while intro lies
// outside them. Child paths have no leading slash, since they continue the path of their parent.
RouteConfig tableShellConfig() {
    RouteConfig config;
    config.branches = {
        Route{"/home", "home", PageTransition::standard, {Route{"profile-details/:id", "profileDetails"}}},
        Route{"/settings", "settings", PageTransition::standard,
              {Route{"routing-options", "routingOptions", PageTransition::slide,
                     {Route{"rule/:orderId", "rule", PageTransition::slide,
                            {Route{"generic-list/:ruleEnum", "genericList", PageTransition::slide}}}}}}}};
    config.routes = {Route{"/intro", "intro"}};
    return config;
}

// Dereferences the parse result unchecked, so the text must be a valid location.
RouteMatch matchOf(const RouteTable& table, const char* text) {
    return table.match(*RouteLocation::parse(QString::fromUtf8(text)));
}

TEST(RouteTable, matchesNestedRoutesWithParameters) {
    const RouteTable table(tableShellConfig());
    const auto match = matchOf(table, "/settings/routing-options/rule/3/generic-list/domain?x=1");
    // Four routes take the seven segments: settings, routing-options, rule with its id, and
    // generic-list with its parameter.
    ASSERT_EQ(match.routes.size(), 4u);
    EXPECT_EQ(match.branch, 1);
    const auto& leaf = match.states.back();
    EXPECT_EQ(leaf.name, QStringLiteral("genericList"));
    EXPECT_EQ(leaf.fullPath, QStringLiteral("/settings/routing-options/rule/:orderId/generic-list/:ruleEnum"));
    // The leaf also sees the parameters its ancestors matched: "3" was taken by the rule route
    // above it.
    EXPECT_EQ(leaf.pathParameter(QStringLiteral("orderId")), QStringLiteral("3"));
    EXPECT_EQ(leaf.pathParameter(QStringLiteral("ruleEnum")), QStringLiteral("domain"));
    EXPECT_EQ(leaf.queryParameter(QStringLiteral("x")), QStringLiteral("1"));
    // matchedLocation holds the real path up to that route, where fullPath above holds the
    // pattern.
    EXPECT_EQ(match.states[1].matchedLocation, QStringLiteral("/settings/routing-options"));
    EXPECT_EQ(match.states[2].matchedLocation, QStringLiteral("/settings/routing-options/rule/3"));
}

TEST(RouteTable, matchesOutsideTheShellAndNothingElse) {
    const RouteTable table(tableShellConfig());
    EXPECT_EQ(matchOf(table, "/intro/").branch, -1);
    EXPECT_EQ(matchOf(table, "/intro").states.back().name, QStringLiteral("intro"));
    // A path must be used up to its end: ".../rule" lacks the id segment, and "/home/nothing" has
    // one segment too many. Case counts, so "/Home" is unknown.
    for (const auto* unknown : {"/", "/nowhere", "/home/nothing", "/settings/routing-options/rule", "/Home"})
        EXPECT_TRUE(matchOf(table, unknown).empty()) << unknown;
}

TEST(RouteTable, namedLocationEncodesParametersThatMatchingDecodes) {
    const RouteTable table(tableShellConfig());
    // The slash is the hard part: it has to stay within the one segment that ":id" takes, so
    // matching must split the path before decoding it.
    const QString id = QStringLiteral("a/b c?d&e#f%");
    const auto location = table.namedLocation(QStringLiteral("profileDetails"), {{QStringLiteral("id"), id}},
                                              {{QStringLiteral("q"), QStringLiteral("1&2")}});
    ASSERT_TRUE(location.has_value()) << location.error().toStdString();
    const auto match = table.match(*RouteLocation::parse(*location));
    ASSERT_FALSE(match.empty()) << location->toStdString();
    EXPECT_EQ(match.states.back().pathParameter(QStringLiteral("id")), id);
    EXPECT_EQ(match.states.back().queryParameter(QStringLiteral("q")), QStringLiteral("1&2"));
}

TEST(RouteTable, namedLocationRefusesUnknownNamesAndMissingParameters) {
    const RouteTable table(tableShellConfig());
    EXPECT_EQ(table.namedLocation(QStringLiteral("settings")), QStringLiteral("/settings"));
    EXPECT_FALSE(table.namedLocation(QStringLiteral("nothing")).has_value());
    // The name exists, but its path cannot be filled in without orderId.
    EXPECT_FALSE(table.namedLocation(QStringLiteral("rule")).has_value());
}

TEST(RouteTable, reportsNamesUsedTwice) {
    EXPECT_TRUE(RouteTable(tableShellConfig()).problems().isEmpty());
    auto config = tableShellConfig();
    // The path is new and the name is not; a name has to lead to one route for namedLocation to
    // work.
    config.routes.push_back(Route{"/other", "home"});
    EXPECT_EQ(RouteTable(config).problems().size(), 1);
}

} // namespace
