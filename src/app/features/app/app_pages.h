#pragma once

#include "widgets/router_view.h"

namespace platform {
class ProviderContainer;
}

// The pages of the route table by route name. A route whose screen does not exist yet gets nullptr, which the
// router view shows as an empty canvas.
platform::PageFactory appPages(platform::ProviderContainer& container);
