#pragma once

#include "channel/encodable_value.h"
#include "channel/method_result_reply.h"
#include "channel/standard_method_codec.h"
#include "tunnel_service/service_endpoint.h"
#include "tunnel_service/service_installer.h"
#include "tunnel_service/tunnel_commands.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace host {

class SerialQueue;

// What the privileged-service path needs to know of the install and the service.
struct TunnelServiceSetup {
    QString executable;    // this program, run in "--tunnel" mode for every command
    QString installScript; // empty when the build has no resource folder
    QString installPath;   // handed to the install script
    ServiceEndpoint endpoint;
    TunnelCommandLimits commandLimits;
    InstallLimits installLimits;
};

// Serves the VPN channel through the privileged tunnel service: installation checks, connects and disconnects
// run on one worker queue in the order they arrive; the readiness probe runs on a second worker and its last
// answer is what the state map reports, so building the map never blocks the GUI thread. Calls, replies and
// state changes happen on the GUI thread.
class TunnelServiceController final : public QObject {
public:
    explicit TunnelServiceController(TunnelServiceSetup setup, QObject* parent = nullptr);
    ~TunnelServiceController() override;

    void handle(const platform::MethodCall& call, platform::MethodResultReply reply);
    // The state map of this path (and a fresh probe in the background).
    platform::EncodableMap state();
    // Whether the install script exists (checked once per run).
    bool available() const { return available_; }

    // Set by the owner; pushes the current state onto the status event stream.
    std::function<void()> onStateChanged;

private:
    struct Backend;

    void start(const platform::EncodableValue& arguments, platform::MethodResultReply reply);
    void stop(const platform::MethodCall& call, platform::MethodResultReply reply);
    void installService(platform::MethodResultReply reply);
    void refreshProbe();
    void takeProbe(const ServiceProbe& probe, bool announce);
    void changed();
    // Runs work on the GUI thread while this controller exists.
    void onGuiThread(std::function<void()> work);

    bool available_ = false;
    bool connected_ = false;
    bool disconnecting_ = false;
    std::optional<QString> lastMessage_;
    ServiceProbe probe_;
    bool probing_ = false;
    bool probeAgain_ = false;

    std::shared_ptr<Backend> backend_;
    std::unique_ptr<SerialQueue> queue_;
    std::unique_ptr<SerialQueue> prober_;
};

namespace service_text {
inline constexpr char missingFromBuild[] = "The VPN service is missing from this build. Proxy modes are available.";
inline constexpr char missingConfiguration[] = "Missing VPN configuration.";
} // namespace service_text

} // namespace host
