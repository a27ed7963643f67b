#pragma once

#include <functional>

namespace platform {

// Runs work now when called on the application's (GUI) thread, else queues it there. Channel answers and events
// may be produced on worker threads but are always delivered on the GUI thread.
void runOnAppThread(std::function<void()> work);

// Always queues work on the application's thread, even from that thread, so that work posted from several
// threads runs in the order it was posted.
void postToAppThread(std::function<void()> work);

} // namespace platform
