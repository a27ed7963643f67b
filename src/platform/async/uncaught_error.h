#pragma once

#include "async/error.h"

#include <functional>

namespace platform {

// Where errors that no caller can catch end up: failed detached tasks, and whatever the owner of the process
// forwards (exceptions escaping event handlers). The handler answers whether it dealt with the error; without a
// handler, or when it answers false, the error is written to the Qt log as a critical message.
using UncaughtErrorHandler = std::function<bool(const Error&)>;

// Replaces the handler of this binary; an empty handler restores the default.
void setUncaughtErrorHandler(UncaughtErrorHandler handler);

// Hands the error to the handler; never throws.
void reportUncaughtError(const Error& error) noexcept;

} // namespace platform
