/*
 * Makes sure a method call gets one answer, however many copies of the reply exist and whichever
 * threads use them. An atomic flag in the shared state lets the first answer through to the app
 * thread, and the state's destructor supplies NotImplemented if none came.
 */
#include "channel/method_result_reply.h"

#include "channel/app_thread.h"

#include <atomic>

namespace platform {

namespace {

void deliverOnAppThread(const MethodResultReply::Deliver& deliver, MethodResult result) {
    if (!deliver)
        return;
    // The closure takes its own copy of deliver, because the State that owns it may be destroyed
    // before the call runs.
    runOnAppThread([deliver, result = std::move(result)]() mutable { deliver(std::move(result)); });
}

} // namespace

struct MethodResultReply::State {
    explicit State(Deliver d)
        : deliver(std::move(d)) {}
    // A copied state would have its own flag and could let a second answer through.
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (!answered.exchange(true))
            deliverOnAppThread(deliver, NotImplemented{});
    }

    Deliver deliver;
    std::atomic<bool> answered{false};
};

MethodResultReply::MethodResultReply(Deliver deliver)
    : state_(std::make_shared<State>(std::move(deliver))) {}

void MethodResultReply::answer(MethodResult result) const {
    if (state_->answered.exchange(true))
        return;
    deliverOnAppThread(state_->deliver, std::move(result));
}

void MethodResultReply::success(EncodableValue value) const {
    answer(std::move(value));
}

void MethodResultReply::error(QString code, QString message, EncodableValue details) const {
    answer(MethodError{std::move(code), std::move(message), std::move(details)});
}

void MethodResultReply::error(MethodError error) const {
    answer(std::move(error));
}

void MethodResultReply::notImplemented() const {
    answer(NotImplemented{});
}

// The flag is set before delivery, so true does not yet mean that the receiver has seen the
// answer.
bool MethodResultReply::isAnswered() const {
    return state_->answered.load();
}

} // namespace platform
