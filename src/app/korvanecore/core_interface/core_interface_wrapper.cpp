/*
 * Builds a CoreInterfaceMacOS over the given messenger, which must outlive the returned object.
 */
#include "korvanecore/core_interface/core_interface_wrapper.h"

#include "korvanecore/core_interface/core_interface_macos.h"

std::unique_ptr<CoreInterface> getCoreInterface(platform::BinaryMessenger& host) {
    return std::make_unique<CoreInterfaceMacOS>(host);
}
