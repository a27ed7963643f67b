#pragma once

#include "async/result.h"
#include "router/route_config.h"

#include <QHash>
#include <QStringList>

#include <memory>

namespace platform {

// What a location matched: the routes from the top level down to the leaf, with one state per level.
struct RouteMatch {
    int branch = -1; // index of the shell branch, -1 outside the shell
    std::vector<const Route*> routes;
    std::vector<RouteState> states;

    bool empty() const { return routes.empty(); }
};

// An immutable, indexed route table: matching of locations and lookup by name.
class RouteTable {
public:
    explicit RouteTable(RouteConfig config);

    const RouteConfig& config() const { return config_; }
    // Names that occur more than once, or routes without a name or path; empty for a sound table.
    const QStringList& problems() const { return problems_; }

    // The routes matched by a location's path (segments compared after the trailing slash is dropped).
    RouteMatch match(const RouteLocation& location) const;

    // The path template of a named route, none when unknown.
    std::optional<QString> fullPath(const QString& name) const;
    // The location of a named route with its parameters (percent-encoded) and query.
    Result<QString, QString> namedLocation(const QString& name, const QHash<QString, QString>& pathParameters = {},
                                           const QueryItems& query = {}) const;

private:
    void index(const std::vector<Route>& routes, const QString& parent);

    RouteConfig config_;
    QHash<QString, QString> fullPaths_;
    QStringList problems_;
};

} // namespace platform
