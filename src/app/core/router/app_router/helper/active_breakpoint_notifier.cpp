/*
 * Holds the window's current width class as shared state and derives the mobile flag from it; the
 * flag's provider watches the class, so it follows each change.
 */
#include "core/router/app_router/helper/active_breakpoint_notifier.h"

void ActiveBreakpointNotifier::update(Breakpoints breakpoint) {
    // A resize from 700 to 800 stays tablet and sets no state.
    if (state() != breakpoint)
        setState(breakpoint);
}

std::optional<bool> isMobileBreakpoint(platform::Ref& ref) {
    const auto active = ref.watch(activeBreakpointNotifierProvider);
    // Without a class the answer is unknown, not false.
    if (!active)
        return std::nullopt;
    return *active == Breakpoints::mobile;
}

const platform::NotifierProvider<ActiveBreakpointNotifier> activeBreakpointNotifierProvider{
    "activeBreakpointNotifierProvider", platform::Lifetime::keepAlive()};

const platform::Provider<std::optional<bool>> isMobileBreakpointProvider{
    "isMobileBreakpointProvider", platform::Lifetime::autoDispose(), isMobileBreakpoint};
