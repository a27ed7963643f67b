#pragma once

#include "router/route_location.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// How a page comes in: the platform's default, or one of the two custom transitions.
enum class PageTransition { standard, fade, slide };

// The router's view of one page: the whole location, and what this route level matched of it.
struct RouteState {
    RouteLocation location;
    QString name;
    QString fullPath;        // the route's path template from the root, e.g. "/settings/rule/:orderId"
    QString matchedLocation; // the part of the path this level matched, percent-encoded
    QHash<QString, QString> pathParameters; // decoded
    QString pageKey;         // stable for the same page; pushed copies get their own

    std::optional<QString> pathParameter(const QString& key) const;
    std::optional<QString> queryParameter(const QString& key) const { return location.queryValue(key); }
};

// Asked when the page leaves its stack; false keeps it.
using ExitHook = std::function<QCoro::Task<bool>(RouteState)>;

// One route: a path (absolute at the top and for branch roots, relative below), a unique name, sub-routes.
// Pages are not part of the route: the view side maps route names to page builders.
struct Route {
    Route(QString path_, QString name_, PageTransition transition_ = PageTransition::standard,
          std::vector<Route> routes_ = {}, ExitHook onExit_ = {})
        : path(std::move(path_)), name(std::move(name_)), transition(transition_), routes(std::move(routes_)),
          onExit(std::move(onExit_)) {}

    QString path;
    QString name;
    PageTransition transition = PageTransition::standard;
    std::vector<Route> routes;
    ExitHook onExit;
};

} // namespace platform
