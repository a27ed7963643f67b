#include "features/app/app_pages.h"

#include "state/providers.h"

platform::PageFactory appPages(platform::ProviderContainer& container) {
    // Each screen adds its row here: if (state.name == u"home") return new HomePage(container);
    return [&container](const platform::RouteState& state) -> QWidget* {
        Q_UNUSED(container);
        Q_UNUSED(state);
        return nullptr;
    };
}
