#pragma once

#include "async/stream.h"
#include "channel/encodable_value.h"

#include <QHash>
#include <QString>

#include <memory>

namespace platform::channel_detail {

// One listening of an event channel, on the listener's side.
struct ListenerState {
    Observer<EncodableValue> observer;
    bool active = true;
};

// The current listener of each channel name on one messenger, so that a replaced listener neither removes the new
// one's handler nor cancels its stream. Owned by the messenger; used on its thread only.
class EventListeners {
public:
    QHash<QString, std::weak_ptr<ListenerState>> current;
};

} // namespace platform::channel_detail
