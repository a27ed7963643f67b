#pragma once

#include "state/override.h"

#include <vector>

// The platform plug-ins that need the screens (file dialogs, clipboard, link opening, sharing), as overrides for the run's container.
std::vector<platform::Override> platformPluginOverrides();
