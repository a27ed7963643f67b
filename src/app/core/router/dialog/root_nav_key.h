#pragma once

#include "core/router/dialog/dialog_route.h"
#include "core/router/dialog/global_key.h"
#include "state/providers.h"

#include <memory>

// The root navigator of the run: the App root's DialogHost attaches itself while its window exists. Dialogs, sheets
// and overlays are shown on it only; without it they show nothing.
using RootNavKey = GlobalKey<DialogNavigator>;

extern const platform::Provider<std::shared_ptr<RootNavKey>> rootNavKeyProvider;
