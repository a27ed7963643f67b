#pragma once

#include "state/providers.h"

#include "router/route.h"

class QWidget;

// The page of a settings route by its name (settings, general, dnsOptions, inboundOptions, tlsTricks,
// routingOptions, chainOptions, appList), or nullptr for any other route.
QWidget* settingsPage(platform::ProviderContainer& container, const platform::RouteState& state);
