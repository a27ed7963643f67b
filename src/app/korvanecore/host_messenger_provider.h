#pragma once

#include "channel/binary_messenger.h"
#include "state/providers.h"

// The app's end of the channel to the native host's VPN controller. Until a host program serves it, a built-in
// host answers "initialize" and "status" with a state map that offers no VPN (proxy modes only).
platform::BinaryMessenger* builtInHostMessenger();

inline const platform::Provider<platform::BinaryMessenger*> hostMessengerProvider{
    "hostMessengerProvider", platform::Lifetime::keepAlive(), [](platform::Ref&) { return builtInHostMessenger(); }};
