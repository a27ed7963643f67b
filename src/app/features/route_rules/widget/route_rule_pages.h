#pragma once

#include "router/route.h"

class QWidget;

namespace platform {
class ProviderContainer;
}

// The rule editor's pages by route name ("rule", "genericList", "packageNames"); null for any other route.
QWidget* routeRulePage(platform::ProviderContainer& container, const platform::RouteState& state);
