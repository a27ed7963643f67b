/*
 * Defines the notifiers' virtual destructor in a single translation unit.
 */
#include "state/notifier.h"

namespace platform {

NotifierBase::~NotifierBase() = default;

} // namespace platform
