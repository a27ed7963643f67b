#pragma once

#include "tunnel_service/loopback_port.h"
#include "tunnel_service/service_endpoint.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace host {

struct StartArguments;

// Time limits of the tunnel command children. Tests shorten them.
struct TunnelCommandLimits {
    std::chrono::milliseconds connect{45'000};
    std::chrono::milliseconds other{5'000};
    // After a time-out or a stop asked the child to end: how long it gets before it is killed.
    std::chrono::milliseconds terminateGrace{2'000};
    // "build-id" is expected to print one short line at once.
    std::chrono::milliseconds buildId{5'000};
};

// What the readiness probe found.
struct ServiceProbe {
    bool ready = false;
    std::optional<QString> secret; // readable and long enough
    PortListener listener = PortListener::none;
};

// The host's tunnel commands: children of its own executable in "--tunnel" mode, which hand requests to the
// privileged service, and the probe that judges whether the installed service fits this build. The commands run
// on the tunnel service's queue, the probe on any worker thread; nothing here runs on the GUI thread.
class TunnelCommands {
public:
    TunnelCommands(QString executable, ServiceEndpoint endpoint, TunnelCommandLimits limits = {});

    const ServiceEndpoint& endpoint() const { return endpoint_; }

    // Hands the configuration to the service through a 0600 request file in the user's runtime folder, removed
    // again on return. No text means the service is connected.
    std::optional<QString> connect(const StartArguments& arguments);
    // Runs "--tunnel" followed by words, within its limit. No text means success.
    std::optional<QString> runTunnelCommand(const QStringList& words);
    // Ends the running command child, if any, so the queue is free at once (any thread). A connect ended so
    // fails with "The VPN connection was cancelled.".
    void terminateActive();

    // The trimmed build identifier of this build's core ("unset" and empty count as none). Found once per run; a
    // child that fails or outlasts its limit gives none this time.
    std::optional<QString> shippedCoreBuildId();
    // Secret readable, port held by the trusted user, build identifiers equal.
    ServiceProbe probe();

private:
    struct Active;

    QString executable_;
    ServiceEndpoint endpoint_;
    TunnelCommandLimits limits_;

    std::mutex activeMutex_; // guards active_ only; never held while a child runs
    std::shared_ptr<Active> active_;

    std::mutex buildIdMutex_;
    std::optional<QString> buildId_;
};

// Error texts of the commands.
namespace tunnel_text {
inline constexpr char incomplete[] = "The VPN configuration is incomplete.";
inline constexpr char cannotPrepare[] = "Couldn't prepare the VPN configuration.";
inline constexpr char executableMissing[] = "The app executable is missing.";
inline constexpr char cannotTalk[] = "Couldn't talk to the VPN service.";
inline constexpr char timedOut[] = "The VPN service timed out.";
inline constexpr char cancelled[] = "The VPN connection was cancelled.";
inline constexpr char failed[] = "The VPN service command failed.";
} // namespace tunnel_text

} // namespace host
