#include "core/http_client/http_cancel_token.h"

HttpCancelToken::HttpCancelToken()
    : state_(std::make_shared<State>()) {}

void HttpCancelToken::cancel() {
    // A callback may resume the request's owner, which can drop this token (and the last other copy of its state)
    // before the loop ends: only the local reference is used from here on.
    const std::shared_ptr<State> state = state_;
    if (state->cancelled)
        return;
    state->cancelled = true;
    // A callback may cancel other subscriptions: take them out one by one.
    while (!state->callbacks.empty()) {
        auto node = state->callbacks.extract(state->callbacks.begin());
        node.mapped()();
    }
}

bool HttpCancelToken::isCancelled() const {
    return state_->cancelled;
}

platform::Subscription HttpCancelToken::onCancel(std::function<void()> callback) const {
    if (state_->cancelled) {
        callback();
        return {};
    }
    const quint64 id = state_->nextId++;
    state_->callbacks.emplace(id, std::move(callback));
    return platform::Subscription([weak = std::weak_ptr<State>(state_), id] {
        if (const auto state = weak.lock())
            state->callbacks.erase(id);
    });
}
