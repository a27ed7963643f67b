/*
 * Defaults the window channels' messenger to null, which callers take as no host channel.
 */
#include "features/window/desktop_channels.h"

const platform::Provider<platform::BinaryMessenger*> desktopChannelsMessengerProvider{
    "desktopChannelsMessengerProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) -> platform::BinaryMessenger* { return nullptr; }};
