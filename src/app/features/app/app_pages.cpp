#include "features/app/app_pages.h"

#include "features/home/widget/home_page.h"
#include "features/profile/overview/profiles_page.h"
#include "state/providers.h"

platform::PageFactory appPages(platform::ProviderContainer& container) {
    // Each screen adds its row here: if (state.name == u"home") return new HomePage(container);
    return [&container](const platform::RouteState& state) -> QWidget* {
        if (state.name == u"home")
            return new HomePage(container);
        if (state.name == u"profiles")
            return new ProfilesPage(container);
        return nullptr;
    };
}
