#pragma once

#include "async/subscription.h"

#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>

// Lets a caller give up on a request. Copies share one state: cancelling any copy cancels them all. A request bound
// to a cancelled token ends with an HttpRequestError of kind cancelled.
class HttpCancelToken {
public:
    HttpCancelToken();

    void cancel();
    bool isCancelled() const;

    // Runs callback once when the token is cancelled (at once when it already is); cancelling the subscription
    // forgets it.
    platform::Subscription onCancel(std::function<void()> callback) const;

private:
    struct State {
        bool cancelled = false;
        quint64 nextId = 0;
        std::map<quint64, std::function<void()>> callbacks;
    };
    std::shared_ptr<State> state_;
};
