#pragma once

#include "core/router/dialog/dialog_route.h"
#include "state/providers.h"

#include <memory>

// The root navigator of the run: the App root attaches its DialogHost here when its window exists and detaches it
// when it goes. Dialogs, sheets and overlays are shown on it only; without it they show nothing.
class RootNavKey {
public:
    DialogNavigator* currentState() const { return navigator_; }
    void attach(DialogNavigator* navigator) { navigator_ = navigator; }
    // Only the navigator that is attached can detach itself.
    void detach(DialogNavigator* navigator) {
        if (navigator_ == navigator)
            navigator_ = nullptr;
    }

private:
    DialogNavigator* navigator_ = nullptr;
};

inline const platform::Provider<std::shared_ptr<RootNavKey>> rootNavKeyProvider{
    "rootNavKeyProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) -> std::shared_ptr<RootNavKey> { return std::make_shared<RootNavKey>(); }};
