#include "core/http_client/http_cancel_token.h"

HttpCancelToken::HttpCancelToken()
    : state_(std::make_shared<State>()) {}

void HttpCancelToken::cancel() {
    if (state_->cancelled)
        return;
    state_->cancelled = true;
    // A callback may cancel other subscriptions: take them out one by one.
    while (!state_->callbacks.empty()) {
        auto node = state_->callbacks.extract(state_->callbacks.begin());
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
