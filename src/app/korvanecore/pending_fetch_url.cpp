/*
 * Runs one FetchUrl call through gRPC's callback interface and lets coroutines await its outcome.
 * The call, the handle and each waiting reply() share one state object; the completion is posted
 * to the app thread, which stores the status and resumes the waiters. State fields have no lock,
 * so replies must be awaited on that same thread.
 */
#include "korvanecore/pending_fetch_url.h"

#include "channel/app_thread.h"
#include "korvanecore/core_interface/core_client.h"

#include <coroutine>
#include <grpcpp/client_context.h>
#include <kcore.grpc.pb.h>
#include <vector>

namespace pendingfetch {

// Shared by the call (until its completion has reached the GUI thread) and every holder of the pending reply.
struct State {
    // gRPC uses the context, request and response until the call completes; the completion
    // callback's share of the state keeps them alive that long.
    grpc::ClientContext context;
    kcore::FetchUrlRequest request;
    kcore::FetchUrlResponse response;
    std::unique_ptr<kcore::Core::Stub> stub;
    grpc::Status status;
    std::exception_ptr error;
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;

    // `done` is set before anyone resumes, so a resumed coroutine that awaits again passes
    // straight through instead of joining a list nobody will resume.
    void finish() {
        done = true;
        stub.reset();
        for (auto waiter : std::exchange(waiters, {}))
            waiter.resume();
    }
};

struct Awaiter {
    State* state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
    void await_resume() const noexcept {}
};

} // namespace pendingfetch

PendingFetchUrl::PendingFetchUrl(std::shared_ptr<pendingfetch::State> state)
    : state_(std::move(state)) {}

PendingFetchUrl PendingFetchUrl::start(const CoreClient& client, kcore::FetchUrlRequest request) {
    GrpcCaller::assertOwnerThread();
    auto state = std::make_shared<pendingfetch::State>();
    state->request = std::move(request);
    state->stub = kcore::Core::NewStub(client.channel());
    state->stub->async()->FetchUrl(&state->context, &state->request, &state->response,
                                   [state](grpc::Status status) mutable {
                                       // Handed over: the last holder of the context lets go on the GUI thread.
                                       platform::postToAppThread([state = std::move(state),
                                                                  status = std::move(status)]() mutable {
                                           state->status = std::move(status);
                                           state->finish();
                                       });
                                   });
    return PendingFetchUrl(std::move(state));
}

PendingFetchUrl PendingFetchUrl::failed(platform::Error error) {
    auto state = std::make_shared<pendingfetch::State>();
    // No call is made: with `done` already set, reply() does not suspend and rethrows this
    // exception at once.
    state->error = error.exception;
    state->done = true;
    return PendingFetchUrl(std::move(state));
}

QCoro::Task<kcore::FetchUrlResponse> PendingFetchUrl::reply() const {
    // Own share of the state, because the PendingFetchUrl may be destroyed while this coroutine is
    // suspended.
    const auto state = state_;
    co_await pendingfetch::Awaiter{state.get()};
    if (state->error)
        std::rethrow_exception(state->error);
    if (!state->status.ok())
        throw toGrpcCallError(state->status);
    // Copied rather than moved out, so later awaits still find the response.
    co_return state->response;
}

// Only asks gRPC to stop; waiters resume when the completion arrives with its status. Once done,
// this does nothing.
void PendingFetchUrl::cancel() const {
    if (!state_->done)
        state_->context.TryCancel();
}
