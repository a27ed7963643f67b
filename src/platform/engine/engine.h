#pragma once

#include "async/uncaught_error.h"

class QWidget;

namespace platform {

class BinaryMessenger;

// What the host hands to App's entry point: the view App fills and App's end of the channel messenger.
class Engine {
public:
    virtual ~Engine() = default;

    virtual QWidget* rootView() = 0;
    virtual BinaryMessenger& messenger() = 0;
    // Where the host's event loop sends exceptions that escaped an event handler.
    virtual void setUncaughtErrorHandler(UncaughtErrorHandler handler) = 0;
};

// App's entry point, exported from libApp with C linkage under this name. Returns 0 when App started.
inline constexpr char kAppEntryPointName[] = "main_prod";
using AppEntryPoint = int (*)(Engine* engine);

} // namespace platform
