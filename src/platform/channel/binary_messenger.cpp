/*
 * Records the constructing thread as owner, for later calls to be checked against, and creates the
 * listener record.
 */
#include "channel/binary_messenger.h"

#include "channel/event_listeners.h"

#include <stdexcept>
#include <string>

namespace platform {

BinaryMessenger::BinaryMessenger()
    : owner_(std::this_thread::get_id())
    , eventListeners_(std::make_unique<channel_detail::EventListeners>()) {}

// Defined here because deleting the listener record needs its complete type.
BinaryMessenger::~BinaryMessenger() = default;

void BinaryMessenger::requireOwnerThread(const char* what) const {
    if (std::this_thread::get_id() != owner_)
        throw std::logic_error(std::string(what) + " off the thread that made its messenger");
}

} // namespace platform
