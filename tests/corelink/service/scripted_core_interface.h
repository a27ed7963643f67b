/*
 * Lets a test steer the core service through its interface while the calls still reach a real
 * companion. Options, start and stop go to the companion through the foreground client, and a
 * successful start or a stop that is not quiet publishes the matching managed status. Tests set
 * the public fields before the call they should affect, and read the counters and the last options
 * afterwards. Each field keeps its value until it is changed.
 */
#pragma once

#include "../client/client_fixture.h"
#include "async/behavior_subject.h"
#include "async/first_value.h"
#include "core/model/grpc_call_error.h"
#include "korvanecore/core_interface/core_interface_desktop.h"
#include "korvanecore/core_interface/loopback_channel.h"
#include "singbox/model/singbox_config_option.h"

#include <optional>
#include <stdexcept>

namespace testsupport {

// A core interface over the real stand-in companion whose managed status the test drives: the in-app way of
// running, reduced to what the core service relies on, plus hooks to publish statuses and swap the background
// client.
class ScriptedCoreInterface : public CoreInterfaceDesktop {
public:
    using CoreInterfaceDesktop::CoreInterfaceDesktop;

    platform::Stream<CoreStatus> managedStatus() override { return managed_.stream(); }
    platform::Stream<platform::Unit> clientChanges() override { return clientChanges_.stream(); }

    QCoro::Task<void> setOptions(SingboxConfigOption options) override {
        // Thrown before the options are stored, so a forced error leaves lastOptions as it was.
        if (setOptionsError)
            throw *setOptionsError;
        // Stored before the call, so the options are kept even when the companion is gone and the
        // call fails.
        lastOptions = options;
        kcore::ChangeKorvaneSettingsRequest request;
        request.set_korvane_settings_json(options.toJson().dump());
        const auto client = fgClient();
        const auto reply = co_await client->changeKorvaneSettings(request);
        // The core refuses by answering with another message type, not by failing the call; the
        // exception makes both look alike to the service.
        if (reply.message_type() != kcore::EMPTY)
            throw std::runtime_error(reply.message());
    }

    QCoro::Task<void> startManaged(QString configPath, QString configName, bool disableMemoryLimit) override {
        // The order of the checks decides what is counted: a forced error or missing options end
        // here, so starts counts only attempts that go on to the core.
        if (startError)
            throw std::runtime_error(startError->toStdString());
        if (!lastOptions)
            throw std::runtime_error("Apply connection options before starting the core.");
        ++starts;
        kcore::StartRequest request;
        request.set_config_path(configPath.toStdString());
        request.set_config_name(configName.toStdString());
        request.set_disable_memory_limit(disableMemoryLimit);
        const auto client = fgClient();
        const auto reply = co_await client->start(request);
        // A core that is already running is as good as one just started. Anything else throws, so
        // started is published only after the core agreed.
        if (reply.message_type() != kcore::EMPTY && reply.message_type() != kcore::ALREADY_STARTED)
            throw std::runtime_error(reply.message());
        managed_.add(CoreStatus::started());
    }

    QCoro::Task<bool> stop(bool quiet) override {
        // Counted before the hold, so a test can see that a parked stop has arrived.
        ++stops;
        if (holdStop) { // a core that does not stop: nothing happens until the test lets go
            auto released = stopReleased_.stream();
            co_await platform::firstValue(std::move(released));
            co_return true;
        }
        if (!quiet)
            managed_.add(CoreStatus::stopping());
        const auto client = fgClient();
        // If this call throws, stopped is not published and stopping remains the last managed
        // status.
        co_await client->stop(kcommon::Empty(), CallLimit::waitLimit(std::chrono::seconds(5)));
        if (!quiet)
            managed_.add(CoreStatus::stopped());
        co_return true;
    }

    // An empty answer means that no managed reload took place, and the service goes on to ask the
    // core itself.
    QCoro::Task<std::optional<bool>> reloadManaged(QString, QString, bool) override { co_return std::nullopt; }
    QCoro::Task<bool> resetTunnel() override { co_return resetAnswer; }

    void publishManaged(CoreStatus status) { managed_.add(std::move(status)); }
    void useSeparateBackgroundClient() {
        // A new client object on the same channel: the service sees two different clients, though
        // one process serves both. It is set before the change is announced, so listeners already
        // find it.
        setBgClient(std::make_shared<CoreClient>(fgClient()->channel()));
        clientChanges_.add(platform::unit);
    }
    // The background core went away without a client change: its calls meet UNAVAILABLE.
    void loseBackgroundCore(quint16 deadPort) {
        setBgClient(std::make_shared<CoreClient>(
            makeLoopbackChannel(LoopbackChannelKind::Plaintext, deadPort, grpc::InsecureChannelCredentials())));
    }
    void releaseStop() { stopReleased_.add(platform::unit); }

    // While this is empty, startManaged refuses to start.
    std::optional<SingboxConfigOption> lastOptions;
    std::optional<GrpcCallError> setOptionsError;
    std::optional<QString> startError;
    bool holdStop = false;
    bool resetAnswer = true;
    int starts = 0;
    int stops = 0;

private:
    // Begins as stopped, so the first listener has a status before any start.
    platform::BehaviorSubject<CoreStatus> managed_{CoreStatus::stopped()};
    platform::BehaviorSubject<platform::Unit> clientChanges_;
    platform::BehaviorSubject<platform::Unit> stopReleased_;
};

} // namespace testsupport
