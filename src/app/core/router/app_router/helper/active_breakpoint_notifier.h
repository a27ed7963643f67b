#pragma once

#include "core/router/adaptive_layout/breakpoint.h"
#include "state/providers.h"

#include <optional>

// The window's current width class for the whole run; none until the application root first reports one.
class ActiveBreakpointNotifier : public platform::Notifier<std::optional<Breakpoints>> {
public:
    std::optional<Breakpoints> build(platform::Ref&) override { return std::nullopt; }

    // Only a different class changes the state.
    void update(Breakpoints breakpoint);
};

extern const platform::NotifierProvider<ActiveBreakpointNotifier> activeBreakpointNotifierProvider;

// Whether the window is mobile-width: none before the first report.
std::optional<bool> isMobileBreakpoint(platform::Ref& ref);

extern const platform::Provider<std::optional<bool>> isMobileBreakpointProvider;
