#pragma once

#include "channel/binary_messenger.h"
#include "state/providers.h"

// The app's end of the channel to the native host's VPN controller: the messenger App was started with, once the
// entry point has bound it. Without one (tests, tools) a built-in host answers "initialize" and "status" with a
// state map that offers no VPN (proxy modes only).
platform::BinaryMessenger* builtInHostMessenger();
void bindHostMessenger(platform::BinaryMessenger* messenger);
platform::BinaryMessenger* boundHostMessenger();

extern const platform::Provider<platform::BinaryMessenger*> hostMessengerProvider;
