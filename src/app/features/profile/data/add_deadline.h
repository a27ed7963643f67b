#pragma once

#include "async/clock.h"
#include "core/http_client/http_cancel_token.h"

#include <chrono>
#include <memory>
#include <optional>

// One deadline for a whole add or update of a remote profile (download, inner links, validation): the token handed
// down is cancelled by the caller's cancel or by the deadline, whichever comes first; expired() tells which.
class AddDeadline {
public:
    AddDeadline(platform::Clock& clock, std::chrono::milliseconds limit, const std::optional<HttpCancelToken>& caller)
        : expired_(std::make_shared<bool>(false)) {
        if (caller)
            callerCancel_ = caller->onCancel([token = token_]() mutable { token.cancel(); });
        timer_ = clock.schedule(limit, [token = token_, expired = expired_]() mutable {
            *expired = true;
            token.cancel();
        });
    }

    HttpCancelToken token() const { return token_; }
    bool expired() const { return *expired_; }

private:
    HttpCancelToken token_;
    std::shared_ptr<bool> expired_;
    platform::Subscription callerCancel_;
    std::unique_ptr<platform::TimerHandle> timer_;
};
