#pragma once

#include "autostart_entry.h"

namespace platform {
class BinaryMessenger;
} // namespace platform

namespace host {

// Serves App's two window channels on the host's end of the messenger:
// "launch_at_startup": "launchAtStartupIsEnabled" → bool; "launchAtStartupSetEnabled" {"setEnabledValue": bool} →
// empty reply (absent or malformed arguments change nothing; a write that fails is an error reply).
// "com.korvane.app/desktop_status": "setStatus" {"status": text} and "setConnected" {"connected": bool} → the mark
// on the application's icon; malformed arguments mean "none".
// Any other method: not implemented.
void serveWindowChannels(platform::BinaryMessenger& messenger, AutostartEntry autostart);

} // namespace host
