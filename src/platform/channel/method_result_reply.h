#pragma once

#include "channel/method_result.h"

#include <functional>
#include <memory>

namespace platform {

// How a method-call handler answers. Copies share one answer: the first success / error / notImplemented is
// delivered and later ones are ignored, so a call is answered exactly once. When the last copy is dropped
// without an answer, the call is answered "not implemented" (the same as a call nobody handles). An answer given
// on another thread is delivered on the application's (GUI) thread.
class MethodResultReply {
public:
    using Deliver = std::function<void(MethodResult result)>;

    explicit MethodResultReply(Deliver deliver);

    void success(EncodableValue value = {}) const;
    void error(QString code, QString message = {}, EncodableValue details = {}) const;
    void error(MethodError error) const;
    void notImplemented() const;

    // True once an answer was given through any copy.
    bool isAnswered() const;

private:
    struct State;
    void answer(MethodResult result) const;

    std::shared_ptr<State> state_;
};

} // namespace platform
