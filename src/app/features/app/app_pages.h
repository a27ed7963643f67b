#pragma once

#include "widgets/router_view.h"

namespace platform {
class ProviderContainer;
}

// The pages of the route table by route name. A route whose screen does not exist yet gets nullptr, which the
// router view shows as an empty canvas.
platform::PageFactory appPages(platform::ProviderContainer& container);

// Whether a page takes its texts only when it is built, so a new language builds it anew (the router view's
// rebuildPages); every other page follows the texts itself.
bool isRebuiltForNewTexts(const QWidget& page);
