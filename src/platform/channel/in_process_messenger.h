#pragma once

#include "channel/binary_messenger.h"

#include <QHash>
#include <QObject>

#include <memory>

namespace platform {

// Two connected messenger ends living in one process: what one end sends reaches the handler registered on the
// other end. Messages and replies are queued on the event loop, as if they had crossed a process boundary.
// Every send with a reply hears back exactly once (while its end exists): a handler's first answer counts, later
// ones and answers through copies are ignored, and a reply dropped unanswered answers std::nullopt.
class InProcessMessengerPair {
public:
    InProcessMessengerPair();
    ~InProcessMessengerPair();
    InProcessMessengerPair(const InProcessMessengerPair&) = delete;
    InProcessMessengerPair& operator=(const InProcessMessengerPair&) = delete;

    BinaryMessenger& hostEnd();
    BinaryMessenger& appEnd();

private:
    class End;
    std::unique_ptr<End> host_;
    std::unique_ptr<End> app_;
};

} // namespace platform
