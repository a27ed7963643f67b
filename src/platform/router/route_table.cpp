/*
 * Walks the route tree to turn a location into the chain of routes it matches, and turns a route
 * name back into a location. The constructor indexes the full path template of each usable name,
 * which namedLocation then fills in; match compares path segments depth first, the branches before
 * the other routes. A match holds pointers into the stored config, so it is valid only while the
 * table lives.
 */
#include "router/route_table.h"

#include <utility>

namespace platform {

namespace {

// An absolute path ignores its parent. Otherwise "/settings" and "rule" give "/settings/rule", and
// a "/" parent adds no second slash.
QString joinPath(const QString& parent, const QString& path) {
    if (path.startsWith(u'/'))
        return path;
    if (parent.isEmpty() || parent == u"/")
        return u'/' + path;
    return parent + u'/' + path;
}

// Empty segments vanish, so "/" has none and "/a//b" equals "/a/b".
QStringList segmentsOf(const QString& path) { return path.split(u'/', Qt::SkipEmptyParts); }

struct Matcher {
    const QStringList& segments;
    const RouteLocation& location;
    RouteMatch& result;

    bool matchList(const std::vector<Route>& routes, qsizetype at, const QString& parentPath,
                   const QString& parentMatched, const QHash<QString, QString>& parameters) {
        // The first route that fits wins, in table order, so a literal "new" has to stand before a
        // sibling ":id" to be found.
        for (const auto& route : routes)
            if (matchRoute(route, at, parentPath, parentMatched, parameters))
                return true;
        return false;
    }

    // Parameters come by value: sub-routes inherit them, but what a failed attempt added is gone
    // when the next sibling is tried.
    bool matchRoute(const Route& route, qsizetype at, const QString& parentPath, const QString& parentMatched,
                    QHash<QString, QString> parameters) {
        const auto pattern = segmentsOf(route.path);
        if (at + pattern.size() > segments.size())
            return false;
        QStringList matched;
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const auto& part = pattern[i];
            const auto& segment = segments[at + i];
            if (part.startsWith(u':'))
                parameters.insert(part.mid(1), RouteLocation::decodeComponent(segment));
            else if (part != segment)
                return false;
            matched << segment;
        }
        const auto fullPath = joinPath(parentPath, route.path);
        const QString matchedLocation = route.path.startsWith(u'/') ? QString(u'/' + matched.join(u'/'))
                                                                    : joinPath(parentMatched, matched.join(u'/'));
        // The matched path doubles as the page key: "/rule/3" and "/rule/4" are different pages,
        // while a changed query leaves the key as it is.
        RouteState state{location, route.name, fullPath, matchedLocation, parameters, matchedLocation};
        // Added before the sub-routes are tried so that parents precede children, and taken off
        // again when segments remain that no sub-route matches.
        result.routes.push_back(&route);
        result.states.push_back(std::move(state));
        const auto next = at + pattern.size();
        if (next == segments.size() || matchList(route.routes, next, fullPath, matchedLocation, parameters))
            return true;
        result.routes.pop_back();
        result.states.pop_back();
        return false;
    }
};

} // namespace

std::optional<QString> RouteState::pathParameter(const QString& key) const {
    const auto found = pathParameters.constFind(key);
    if (found == pathParameters.cend())
        return std::nullopt;
    return *found;
}

RouteTable::RouteTable(RouteConfig config) : config_(std::move(config)) {
    index(config_.branches, QString());
    index(config_.routes, QString());
}

void RouteTable::index(const std::vector<Route>& routes, const QString& parent) {
    for (const auto& route : routes) {
        const auto full = joinPath(parent, route.path);
        // The first use of a name keeps it and later ones are only recorded as problems;
        // sub-routes are indexed in either case.
        if (route.name.isEmpty() || route.path.isEmpty())
            problems_ << QStringLiteral("route without name or path at \"%1\"").arg(full);
        else if (fullPaths_.contains(route.name))
            problems_ << QStringLiteral("name \"%1\" used twice").arg(route.name);
        else
            fullPaths_.insert(route.name, full);
        index(route.routes, full);
    }
}

RouteMatch RouteTable::match(const RouteLocation& location) const {
    RouteMatch result;
    const auto segments = segmentsOf(location.normalizedPath());
    Matcher matcher{segments, location, result};
    // Tried one by one because the result needs the branch's index; a failed try leaves the result
    // empty for the next.
    for (qsizetype i = 0; std::cmp_less(i, config_.branches.size()); ++i) {
        if (matcher.matchRoute(config_.branches[std::size_t(i)], 0, QString(), QString(), {})) {
            result.branch = int(i);
            return result;
        }
    }
    matcher.matchList(config_.routes, 0, QString(), QString(), {});
    return result;
}

std::optional<QString> RouteTable::fullPath(const QString& name) const {
    const auto found = fullPaths_.constFind(name);
    if (found == fullPaths_.cend())
        return std::nullopt;
    return *found;
}

Result<QString, QString> RouteTable::namedLocation(const QString& name, const QHash<QString, QString>& pathParameters,
                                                   const QueryItems& query) const {
    const auto template_ = fullPath(name);
    if (!template_)
        return std::unexpected(QStringLiteral("no route named \"%1\"").arg(name));
    QStringList parts;
    for (const auto& part : segmentsOf(*template_)) {
        if (!part.startsWith(u':')) {
            parts << part;
            continue;
        }
        const auto value = pathParameters.value(part.mid(1));
        // An absent and an empty value both fail, because an empty segment would disappear when
        // the location is matched.
        if (value.isEmpty())
            return std::unexpected(QStringLiteral("route \"%1\" needs the parameter %2").arg(name, part));
        parts << RouteLocation::encodeComponent(value);
    }
    return RouteLocation::build(u'/' + parts.join(u'/'), query);
}

} // namespace platform
