#pragma once

#include "async/error.h"

#include <QCoro/QCoroTask>
#include <kcore.pb.h>
#include <memory>

class CoreClient;

namespace pendingfetch {
struct State;
}

// A FetchUrl call under way on the foreground core. reply() gives the core's answer; transport failures (the core
// not running, the call cancelled) are thrown from it as GrpcCallError. cancel() ends the call on the wire; it may be
// called from the GUI thread at any time, also after the reply.
class PendingFetchUrl {
public:
    // Sends the request on the client's channel.
    static PendingFetchUrl start(const CoreClient& client, kcore::FetchUrlRequest request);
    // A call that could not be made: reply() throws `error`.
    static PendingFetchUrl failed(platform::Error error);

    // May be awaited any number of times; each await yields the same outcome.
    QCoro::Task<kcore::FetchUrlResponse> reply() const;
    void cancel() const;

private:
    explicit PendingFetchUrl(std::shared_ptr<pendingfetch::State> state);

    std::shared_ptr<pendingfetch::State> state_;
};
