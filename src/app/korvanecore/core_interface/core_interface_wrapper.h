#pragma once

#include "channel/binary_messenger.h"
#include "korvanecore/core_interface/core_interface.h"

#include <memory>

// The core interface of the running platform; this build has only the one that talks to the host over `host`.
std::unique_ptr<CoreInterface> getCoreInterface(platform::BinaryMessenger& host);
