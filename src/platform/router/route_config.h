#pragma once

#include "router/route.h"

#include <functional>
#include <optional>
#include <vector>

namespace platform {

// A new location for the one being resolved, or none to keep it.
using Redirect = std::function<std::optional<QString>(const RouteState&)>;

// A route table: the shell's branches (each root keeps its own page stack, matched first), then the routes outside
// the shell, one top-level redirect and the number of redirects in a row one navigation may take.
struct RouteConfig {
    std::vector<Route> branches;
    std::vector<Route> routes;
    Redirect redirect;
    int redirectLimit = 5;
};

} // namespace platform
