/*
 * Supplies the default behaviour of a core interface and the procedure that starts a core and
 * confirms it. The defaults either throw NotSupportedError, answer that the caller must act
 * itself, or do nothing, so a subclass overrides what its platform offers. The start procedure
 * combines two sources: the reply to Start, repeated while an old instance is going down, and the
 * status stream, whose messages StartWatch judges. Stream verdict, stream error and timer all
 * offer to one slot, and the first offer decides the result.
 */
#include "korvanecore/core_interface/core_interface.h"

#include "async/delay.h"
#include "async/first_settled.h"
#include "async/timeout_error.h"

#include <QDateTime>
#include <string>
#include <variant>

UnsetFieldError::UnsetFieldError(const char* field)
    : std::logic_error("Field '" + std::string(field) + "' has not been initialized.") {}

NotSupportedError::NotSupportedError(const char* operation)
    : std::logic_error(std::string(operation) + " is not supported by this core interface") {}

CoreInterface::CoreInterface(QObject* parent)
    : QObject(parent) {}

CoreInterface::~CoreInterface() = default;

// Throws instead of returning null, so callers can use the result without a check; isInitialized()
// is the test that does not throw.
std::shared_ptr<CoreClient> CoreInterface::fgClient() const {
    if (!fgClient_)
        throw UnsetFieldError("fgClient");
    return fgClient_;
}

std::shared_ptr<CoreClient> CoreInterface::bgClient() const {
    if (!bgClient_)
        throw UnsetFieldError("bgClient");
    return bgClient_;
}

platform::Stream<platform::Unit> CoreInterface::clientChanges() {
    // The observer is dropped and the subscription is empty: a listener gets no event, no error
    // and no end.
    return platform::Stream<platform::Unit>([](platform::Observer<platform::Unit>) { return platform::Subscription(); });
}

platform::Stream<CoreStatus> CoreInterface::managedStatus() {
    return platform::Stream<CoreStatus>([](platform::Observer<CoreStatus> observer) {
        // Delivered while the listener is still subscribing, before it holds its subscription. The
        // callback is optional, hence the test.
        if (observer.onData)
            observer.onData(CoreStatus::stopped());
        return platform::Subscription();
    });
}

QCoro::Task<void> CoreInterface::setOptions(SingboxConfigOption) {
    // The unreachable co_return makes this function a coroutine, so the error is stored in the
    // task and appears when it is awaited. Without it the exception would leave the call itself.
    // The other unsupported operations follow the same pattern.
    throw NotSupportedError("setOptions");
    co_return;
}

QCoro::Task<void> CoreInterface::startManaged(QString, QString, bool) {
    throw NotSupportedError("startManaged");
    co_return;
}

QCoro::Task<bool> CoreInterface::stop(bool) {
    throw NotSupportedError("stop");
    co_return false;
}

QCoro::Task<std::optional<bool>> CoreInterface::reloadManaged(QString, QString, bool) {
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> CoreInterface::restartManaged() {
    co_return std::nullopt;
}

QCoro::Task<bool> CoreInterface::resetTunnel() {
    throw NotSupportedError("resetTunnel");
    co_return false;
}

QCoro::Task<void> CoreInterface::installAdminBgService() {
    throw NotSupportedError("installAdminBgService");
    co_return;
}

void CoreInterface::onCoreProcessExited(const QString&) {}

QCoro::Task<void> CoreInterface::dispose() {
    co_return;
}

namespace {

using Settled = std::variant<platform::detail::Outcome<kcore::CoreInfoResponse>, platform::TimeoutError>;

// The status stream's verdict on a start, or nothing while it is still open.
struct StartWatch {
    bool startingSeen = false;

    // Example: STOPPED, STARTING, STOPPED gives nothing twice and then a failure, since the first
    // STOPPED came before any STARTING. STARTING, STARTED gives the STARTED reply.
    std::optional<kcore::CoreInfoResponse> judge(const kcore::CoreInfoResponse& reply) {
        switch (reply.core_state()) {
        case kcore::CoreStates::STARTING:
            startingSeen = true;
            return std::nullopt;
        case kcore::CoreStates::STARTED:
        case kcore::CoreStates::WAITING:
        case kcore::CoreStates::NO_AVAILABLE_PROXIES:
            return reply;
        case kcore::CoreStates::STOPPED: {
            if (!startingSeen)
                return std::nullopt; // the previous instance going down
            // A reply that names its own failure is passed on as it is. An EMPTY type would read
            // as success to the caller, so the reply below replaces it.
            if (reply.message_type() != kcore::MessageType::EMPTY)
                return reply;
            kcore::CoreInfoResponse failed;
            failed.set_core_state(kcore::CoreStates::STOPPED);
            failed.set_message_type(kcore::MessageType::INSTANCE_NOT_STARTED);
            failed.set_message(reply.message().empty() ? "the core stopped while it started" : reply.message());
            return failed;
        }
        default:
            return std::nullopt;
        }
    }
};

} // namespace

// Tests the time after a reply, so at least one Start is sent. With the default limits and instant
// replies, attempts run at 0, 150, 300 ms and so on; the one at 9900 ms is still repeated, and the
// one at 10050 ms is the last.
QCoro::Task<kcore::CoreInfoResponse> startOnceStopped(std::shared_ptr<CoreClient> client, kcore::StartRequest request,
                                                      platform::Clock& clock, StartConfirmLimits limits) {
    const QDateTime deadline = clock.now().addMSecs(limits.repeatFor.count());
    for (;;) {
        kcore::CoreInfoResponse reply = co_await client->start(request);
        if (reply.message_type() != kcore::MessageType::INSTANCE_NOT_STOPPED || clock.now() >= deadline)
            co_return reply;
        co_await platform::delay(clock, limits.repeatEvery);
    }
}

QCoro::Task<kcore::CoreInfoResponse> startAndConfirm(std::shared_ptr<CoreClient> client, kcore::StartRequest request,
                                                     platform::Clock& clock, StartConfirmLimits limits) {
    // Shared with the callbacks and not kept in this frame alone, because they may still be called
    // while the frame is ending.
    auto slot = std::make_shared<platform::detail::FirstSettled<Settled>>();
    auto watch = std::make_shared<StartWatch>();
    // Subscribed before Start so that an early STARTING is not missed; without it a later STOPPED
    // would be taken for the previous instance.
    platform::Subscription subscription = client->coreInfoListener().listen(
        [slot, watch](const kcore::CoreInfoResponse& reply) {
            if (slot->isSettled())
                return;
            if (auto result = watch->judge(reply))
                slot->offer(platform::detail::Outcome<kcore::CoreInfoResponse>(std::move(*result)));
        },
        [slot](const platform::Error& error) {
            slot->offer(platform::detail::Outcome<kcore::CoreInfoResponse>(std::unexpect, error.exception));
        });

    // Any throw from here on drops the subscription with the frame, which cancels the call.
    kcore::CoreInfoResponse reply = co_await startOnceStopped(client, std::move(request), clock, limits);
    // A refusal wins over whatever the stream has put into the slot, including an error.
    if (reply.message_type() != kcore::MessageType::EMPTY) {
        subscription.cancel();
        co_return reply;
    }
    std::unique_ptr<platform::TimerHandle> timer;
    // The time runs from the accepted Start, so repeated attempts do not use it up. The slot may
    // have been settled while Start was awaited, and then no timer is needed. The timer holds it
    // weakly and does not extend its life.
    if (!slot->isSettled()) {
        timer = clock.schedule(limits.confirmWithin, [weak = std::weak_ptr(slot), limit = limits.confirmWithin] {
            if (const auto alive = weak.lock())
                alive->offer(platform::TimeoutError(limit));
        });
    }
    Settled settled = co_await slot->wait();
    timer.reset();
    subscription.cancel();
    if (auto* timeout = std::get_if<platform::TimeoutError>(&settled))
        throw *timeout;
    // Gives the confirmed reply, or throws the stream's error stored in the outcome.
    co_return platform::detail::unwrap<kcore::CoreInfoResponse>(
        std::get<platform::detail::Outcome<kcore::CoreInfoResponse>>(std::move(settled)));
}
