#pragma once

#include "channel/binary_messenger.h"
#include "state/providers.h"

// App's end of the host's window channels ("launch_at_startup", "com.korvane.app/desktop_status"). None where no
// host serves them (a run without the host program, most tests): their callers then behave as with a host that
// lacks the channel.
extern const platform::Provider<platform::BinaryMessenger*> desktopChannelsMessengerProvider;
