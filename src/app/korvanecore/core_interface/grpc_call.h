#pragma once

#include "async/cancel_on_unsubscribe.h"
#include "async/clock.h"
#include "async/stream.h"
#include "async/wait_at_most.h"
#include "channel/app_thread.h"
#include "core/model/grpc_call_error.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QThread>
#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <grpcpp/client_context.h>
#include <grpcpp/support/client_callback.h>
#include <grpcpp/support/status.h>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

// How long a unary call may take. A deadline travels with the call (the core sees it, and the call ends with
// DEADLINE_EXCEEDED when it passes); a wait limit only ends the caller's wait (platform::TimeoutError) and the call
// goes on until the channel ends it.
struct CallLimit {
    enum class Kind { None, Deadline, WaitLimit };
    Kind kind = Kind::None;
    std::chrono::milliseconds duration{0};

    static CallLimit none() { return {}; }
    static CallLimit deadline(std::chrono::milliseconds d) { return {Kind::Deadline, d}; }
    static CallLimit waitLimit(std::chrono::milliseconds d) { return {Kind::WaitLimit, d}; }
};

GrpcCallError toGrpcCallError(const grpc::Status& status);

// The one way the client calls a core: gRPC's callback API, with every completion handed to the application's
// (GUI) thread. Unary calls are tasks; server-streaming calls are platform streams whose cancellation cancels the
// call on the wire (a stream takes a deadline only: its caller's wait is the subscription). Calls start on the GUI
// thread only.
class GrpcCaller {
public:
    explicit GrpcCaller(platform::Clock& clock = platform::Clock::system())
        : clock_(&clock) {}

    template <typename Async, typename Request, typename Response>
    QCoro::Task<Response> unary(std::type_identity_t<Async>* async,
                                void (Async::*method)(grpc::ClientContext*, const Request*, Response*,
                                                      std::function<void(grpc::Status)>),
                                Request request, CallLimit limit = {}) const;

    template <typename Async, typename Request, typename Response>
    platform::Stream<Response>
    serverStream(std::type_identity_t<Async>* async,
                 void (Async::*method)(grpc::ClientContext*, const Request*, grpc::ClientReadReactor<Response>*),
                 Request request, CallLimit limit = {}, std::shared_ptr<const void> keepAlive = {}) const;

    // The same, each message turned by `prepare` into what is delivered, on gRPC's reader thread: decoding work that
    // should not hold up the GUI thread.
    template <typename Prepared, typename Async, typename Request, typename Response>
    platform::Stream<Prepared>
    preparedServerStream(std::type_identity_t<Async>* async,
                         void (Async::*method)(grpc::ClientContext*, const Request*, grpc::ClientReadReactor<Response>*),
                         Request request, std::type_identity_t<std::function<Prepared(Response&&)>> prepare,
                         CallLimit limit = {}, std::shared_ptr<const void> keepAlive = {}) const;

    static void assertOwnerThread() {
        Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
                   "GrpcCaller", "core calls start on the application's thread");
    }

private:
    platform::Clock* clock_;
};

namespace grpccall::detail {

// Lets go of a call's state on the GUI thread. A call's context holds its channel, and a channel that ends on one of
// gRPC's callback threads shuts down the completion queue that very thread is serving (gRPC then aborts or leaks
// the channel's TLS state), so the last reference to anything holding a context or a stub is dropped here.
template <typename T> void releaseOnAppThread(std::shared_ptr<T> held) {
    if (held)
        platform::postToAppThread([held = std::move(held)] {});
}

template <typename Response> struct UnaryState {
    grpc::ClientContext context;
    Response response;
    grpc::Status status;
    bool done = false;
    std::coroutine_handle<> waiter;
};

// Holds the state by plain pointer: the awaiting frame owns it. (g++ 12 mishandles the destruction of owning
// temporaries in a co_await expression.)
template <typename Response> struct UnaryAwaiter {
    UnaryState<Response>* state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { state->waiter = waiter; }
    void await_resume() const noexcept {}
};

template <typename Response, typename Start>
QCoro::Task<Response> runUnary(Start start, std::optional<std::chrono::milliseconds> deadline) {
    auto state = std::make_shared<UnaryState<Response>>();
    if (deadline)
        state->context.set_deadline(std::chrono::system_clock::now() + *deadline);
    // The state (its context holds the channel) is handed over, not copied: its last holder lets go on the GUI
    // thread (see releaseOnAppThread).
    start(&state->context, &state->response, [state](grpc::Status status) mutable {
        platform::postToAppThread([state = std::move(state), status = std::move(status)]() mutable {
            state->status = std::move(status);
            state->done = true;
            if (auto waiter = std::exchange(state->waiter, {}))
                waiter.resume();
        });
    });
    co_await UnaryAwaiter<Response>{state.get()};
    if (!state->status.ok())
        throw toGrpcCallError(state->status);
    co_return std::move(state->response);
}

template <typename Response>
QCoro::Task<Response> bounded(QCoro::Task<Response> call, std::chrono::milliseconds limit, platform::Clock& clock) {
    auto outcome = co_await platform::waitAtMost(std::move(call), limit, clock);
    if (!outcome)
        throw outcome.error();
    co_return std::move(*outcome);
}

// One server-streaming call. gRPC's threads read and prepare each message into a bounded queue; the GUI thread
// drains it and delivers. The object lives while the call runs (it holds itself until OnDone) and while the GUI side
// holds it.
template <typename Response, typename Delivered>
class StreamCall final : public grpc::ClientReadReactor<Response>,
                         public std::enable_shared_from_this<StreamCall<Response, Delivered>> {
public:
    explicit StreamCall(std::function<Delivered(Response&&)> prepare)
        : prepare_(std::move(prepare)) {}

    // `keep` (the request and the stub) stays alive as long as the call.
    template <typename Start>
    void start(Start start, platform::Observer<Delivered> observer, CallLimit limit, std::shared_ptr<const void> keep) {
        keep_ = std::move(keep);
        observer_ = std::move(observer);
        if (limit.kind == CallLimit::Kind::Deadline)
            context_.set_deadline(std::chrono::system_clock::now() + limit.duration);
        self_ = this->shared_from_this();
        start(&context_, this);
        this->StartRead(&incoming_);
        this->StartCall();
    }
    // GUI thread: no more deliveries.
    void stopDelivery() { cancelled_ = true; }
    void cancelCall() { context_.TryCancel(); }

    void OnReadDone(bool ok) override {
        if (!ok)
            return; // OnDone follows
        // Reads of one call never overlap, so the incoming message is this thread's alone here.
        Delivered prepared = prepare_(std::move(incoming_));
        incoming_.Clear();
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(prepared));
        if (queue_.size() < kMaxQueued)
            this->StartRead(&incoming_);
        else
            paused_ = true;
        postDrainLocked();
    }

    void OnDone(const grpc::Status& status) override {
        {
            std::lock_guard lock(mutex_);
            finished_ = status;
            postDrainLocked();
        }
        releaseOnAppThread(std::move(self_)); // may be the last holder when the GUI side has let go
    }

private:
    static constexpr std::size_t kMaxQueued = 1024;

    void postDrainLocked() {
        if (drainPosted_)
            return;
        drainPosted_ = true;
        platform::postToAppThread([call = this->shared_from_this()] { call->drain(); });
    }

    void drain() {
        std::deque<Delivered> batch;
        std::optional<grpc::Status> finished;
        bool resume = false;
        {
            std::lock_guard lock(mutex_);
            batch.swap(queue_);
            drainPosted_ = false;
            resume = std::exchange(paused_, false) && !cancelled_;
            finished = finished_;
        }
        if (resume)
            this->StartRead(&incoming_);
        for (const Delivered& message : batch) {
            if (cancelled_)
                break;
            if (observer_.onData)
                observer_.onData(message);
        }
        if (cancelled_) {
            observer_ = {};
            return;
        }
        if (finished && !ended_) {
            ended_ = true;
            auto observer = std::move(observer_);
            if (!finished->ok() && observer.onError)
                observer.onError(platform::Error::of(toGrpcCallError(*finished)));
            if (observer.onDone)
                observer.onDone();
        }
    }

    std::function<Delivered(Response&&)> prepare_;
    std::shared_ptr<const void> keep_;
    grpc::ClientContext context_;
    Response incoming_;
    std::shared_ptr<StreamCall> self_;
    std::mutex mutex_;
    std::deque<Delivered> queue_;
    bool drainPosted_ = false;
    bool paused_ = false;
    std::optional<grpc::Status> finished_;
    // GUI thread only.
    platform::Observer<Delivered> observer_;
    bool cancelled_ = false;
    bool ended_ = false;
};

} // namespace grpccall::detail

template <typename Async, typename Request, typename Response>
QCoro::Task<Response> GrpcCaller::unary(std::type_identity_t<Async>* async,
                                        void (Async::*method)(grpc::ClientContext*, const Request*, Response*,
                                                              std::function<void(grpc::Status)>),
                                        Request request, CallLimit limit) const {
    assertOwnerThread();
    auto start = [async, method, request = std::move(request)](grpc::ClientContext* context, Response* response,
                                                               std::function<void(grpc::Status)> done) {
        (async->*method)(context, &request, response, std::move(done));
    };
    using grpccall::detail::runUnary;
    switch (limit.kind) {
    case CallLimit::Kind::Deadline:
        return runUnary<Response>(std::move(start), limit.duration);
    case CallLimit::Kind::WaitLimit:
        return grpccall::detail::bounded(runUnary<Response>(std::move(start), std::nullopt), limit.duration, *clock_);
    case CallLimit::Kind::None:
        break;
    }
    return runUnary<Response>(std::move(start), std::nullopt);
}

template <typename Async, typename Request, typename Response>
platform::Stream<Response> GrpcCaller::serverStream(std::type_identity_t<Async>* async,
                                                    void (Async::*method)(grpc::ClientContext*, const Request*,
                                                                          grpc::ClientReadReactor<Response>*),
                                                    Request request, CallLimit limit,
                                                    std::shared_ptr<const void> keepAlive) const {
    return preparedServerStream<Response, Async>(
        async, method, std::move(request), [](Response&& message) { return std::move(message); }, limit,
        std::move(keepAlive));
}

template <typename Prepared, typename Async, typename Request, typename Response>
platform::Stream<Prepared>
GrpcCaller::preparedServerStream(std::type_identity_t<Async>* async,
                                 void (Async::*method)(grpc::ClientContext*, const Request*,
                                                       grpc::ClientReadReactor<Response>*),
                                 Request request, std::type_identity_t<std::function<Prepared(Response&&)>> prepare,
                                 CallLimit limit, std::shared_ptr<const void> keepAlive) const {
    using Call = grpccall::detail::StreamCall<Response, Prepared>;
    auto call = std::make_shared<Call>(std::move(prepare));
    auto shared = std::make_shared<Request>(std::move(request));
    // `keepAlive` holds the stub that `async` belongs to until the stream is gone.
    platform::Stream<Prepared> source([call, async, method, shared, limit,
                                       keepAlive](platform::Observer<Prepared> observer) {
        assertOwnerThread();
        call->start(
            [async, method, shared](grpc::ClientContext* context, grpc::ClientReadReactor<Response>* reactor) {
                (async->*method)(context, shared.get(), reactor);
            },
            std::move(observer), limit,
            std::make_shared<std::pair<std::shared_ptr<const void>, std::shared_ptr<const void>>>(shared, keepAlive));
        return platform::Subscription([call] { call->stopDelivery(); });
    });
    return platform::cancelOnUnsubscribe(std::move(source), [call] { call->cancelCall(); });
}
