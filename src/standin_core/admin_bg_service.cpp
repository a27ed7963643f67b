/*
 * Lets a remote caller stop, query and restart one engine over gRPC. Each method first puts the
 * call's context to the gate and returns a refusal unchanged, so a call that is turned down never
 * touches the engine. Reload turns the engine's start into one blocking answer by following its
 * log of status events.
 */
#include "admin_bg_service.h"

namespace standin {

namespace {

using namespace std::chrono_literals;

constexpr auto kStartWait = 10s;

// Status and Reload share this test, so a state that ends Reload's wait is also one that Status
// reports as "started". An engine without available proxies counts as running.
bool engineRuns(kcore::CoreStates state) {
    return state == kcore::STARTED || state == kcore::HOT_RELOADING || state == kcore::WAITING ||
           state == kcore::NO_AVAILABLE_PROXIES;
}

grpc::Status refused(const kcore::CoreInfoResponse& reply) {
    return {grpc::StatusCode::FAILED_PRECONDITION,
            kcore::MessageType_Name(reply.message_type()) + ": " + reply.message()};
}

} // namespace

grpc::Status AdminBgService::Stop(grpc::ServerContext* context, const kcommon::Empty*,
                                  adminbgservice::AdminBgResponse* response) {
    if (auto admitted = gate_.check(*context); !admitted.ok())
        return admitted;
    engine_.stop();
    response->set_message("stopped");
    return grpc::Status::OK;
}

grpc::Status AdminBgService::Status(grpc::ServerContext* context, const kcommon::Empty*,
                                    adminbgservice::AdminBgResponse* response) {
    if (auto admitted = gate_.check(*context); !admitted.ok())
        return admitted;
    response->set_message(engineRuns(engine_.status().core_state()) ? "started" : "stopped");
    return grpc::Status::OK;
}

grpc::Status AdminBgService::Reload(grpc::ServerContext* context, const adminbgservice::AdminBgStartRequest* request,
                                    adminbgservice::AdminBgResponse* response) {
    if (auto admitted = gate_.check(*context); !admitted.ok())
        return admitted;
    // Settings go first: if they are refused, the method returns before stop() and a running
    // engine is not stopped. Empty settings skip the change.
    if (!request->settings_json().empty())
        if (const auto changed = engine_.changeSettings(request->settings_json());
            changed.message_type() != kcore::EMPTY)
            return refused(changed);
    engine_.stop();
    const auto& events = engine_.statusEvents();
    // The cursor is read after the stop and before the start, so events logged earlier are passed
    // over and none that start() causes can be missed.
    auto cursor = events.lastSequence();
    kcore::StartRequest start;
    start.set_config_content(request->config_content());
    start.set_config_name(request->config_name());
    start.set_disable_memory_limit(request->disable_memory_limit());
    if (const auto reply = engine_.start(start); reply.message_type() != kcore::EMPTY)
        return refused(reply);
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    // Asking for events in slices of 250 ms, not for the whole ten seconds, lets the loop look
    // again at the deadline, a cancelled call and a closed log.
    while (std::chrono::steady_clock::now() < deadline && !context->IsCancelled() && !events.closed()) {
        for (const auto& entry : events.after(cursor, 250ms)) {
            cursor = entry.sequence;
            if (engineRuns(entry.value.core_state())) {
                response->set_message("started");
                return grpc::Status::OK;
            }
            // A stop logged after the cursor means this start failed, so the event's own type and
            // message become the answer.
            if (entry.value.core_state() == kcore::STOPPED)
                return refused(entry.value);
        }
    }
    return {grpc::StatusCode::DEADLINE_EXCEEDED, "the engine did not start in time"};
}

} // namespace standin
