#pragma once

#include "channel/binary_messenger.h"
#include "channel/event_channel.h"
#include "channel/method_result_reply.h"
#include "channel/standard_method_codec.h"
#include "platform/vpn_preferences_store.h"
#include "tunnel_service/tunnel_service_controller.h"
#include "vpn/bundle_settings.h"
#include "vpn/system_extension_controller.h"
#include "vpn/vpn_channel.h"

#include <QObject>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

namespace host {

class CodeSigning;
class ExtensionActivator;
class SecureRandom;

// What the tunnel-provider path talks to. On Linux these are stand-ins (the path is off unless the bundle turns it
// on); tests hand in scripted ones.
struct TunnelProviderPlatform {
    VpnPreferencesStore& store;
    SecureRandom& random;
    ExtensionActivator& activator;
    CodeSigning& signing;
    // How long a start or stop waits for the wanted status.
    std::chrono::milliseconds connectionWait{60'000};
};

// Serves the VPN channel pair. The bundle chooses the path once: the tunnel-provider path (a saved tunnel
// configuration and its connection, one operation at a time) or, in every other case, the privileged tunnel
// service, to which every call is forwarded. Everything runs on the GUI thread.
class MacOSVPNController final : public QObject {
public:
    MacOSVPNController(platform::BinaryMessenger& messenger, BundleSettings settings,
                       TunnelProviderPlatform providerPlatform, TunnelServiceSetup serviceSetup,
                       QObject* parent = nullptr);
    ~MacOSVPNController() override;

    void handle(const platform::MethodCall& call, platform::MethodResultReply reply);
    // The state map of the tunnel-provider path.
    platform::EncodableMap status() const;
    // The state map of the path in force.
    platform::EncodableMap currentState();

    TunnelServiceController& tunnelService() { return *tunnelService_; }
    SystemExtensionController& activation() { return activation_; }

private:
    using Completion = std::function<void(std::optional<VpnError>)>;

    // A step's completion: an error ends with `completion`, success goes on with `next`, both only while this
    // controller exists.
    Completion thenOr(Completion completion, std::function<void()> next);
    void sendState();
    void dispatch(const platform::MethodCall& call, platform::MethodResultReply reply);
    void endOperation(const platform::MethodResultReply& reply, std::optional<VpnError> error);
    std::optional<VpnError> checkSigning() const;

    void loadConfigurations(Completion completion);
    void saveAndReload(TunnelConfiguration configuration, Completion completion);
    void turnOnDemandOff(Completion completion);
    void observeConnection();

    void beginStart(const platform::EncodableValue& arguments, const Completion& end);
    void startProper(const StartArguments& arguments, Completion completion);
    std::optional<TunnelConfiguration> filledForStart(const StartArguments& arguments) const;
    void launchTunnel();
    void stopProper(Completion completion);
    void resetProper(Completion completion);
    void stopAndWait(Completion completion);
    void removeConfiguration(Completion completion);

    void waitForConnection(bool connected, Completion completion);
    void connectionChanged();
    void finishConnection(std::optional<VpnError> error);
    void succeedWait();

    BundleSettings settings_;
    TunnelProviderPlatform platform_;
    SystemExtensionController activation_;
    std::optional<TunnelConfiguration> manager_;
    std::shared_ptr<TunnelConnection> connection_;
    QMetaObject::Connection observer_;
    std::optional<platform::EventSink> eventSink_;
    Completion pendingConnection_;
    bool waitingForConnection_ = false;
    bool sawConnecting_ = false;
    QUuid operationId_ = QUuid::createUuid();
    bool busy_ = false;
    bool cancelRequested_ = false;
    bool stopping_ = false;
    std::optional<platform::MethodResultReply> queuedStop_;
    std::unique_ptr<TunnelServiceController> tunnelService_;
};

namespace vpn_text {
inline constexpr char missingConfiguration[] = "Missing VPN configuration.";
inline constexpr char inProgress[] = "A VPN operation is already in progress.";
inline constexpr char alreadyStopping[] = "The VPN is already stopping.";
inline constexpr char cancelled[] = "VPN connection cancelled.";
inline constexpr char disconnectFirst[] = "Disconnect the active VPN before changing its configuration.";
inline constexpr char noCredentials[] = "Unable to create secure VPN credentials.";
inline constexpr char noSession[] = "macOS did not create a packet tunnel session.";
inline constexpr char rejected[] = "macOS rejected the VPN configuration.";
inline constexpr char failedToStart[] =
    "The packet tunnel failed to start. See the KorvanePacketTunnel logs in Console.";
inline constexpr char startTimedOut[] = "macOS timed out while starting the VPN.";
inline constexpr char stopTimedOut[] = "macOS timed out while stopping the VPN.";
inline constexpr char notSigned[] = "This build is not signed for Network Extension. Select an authorized Apple "
                                    "Developer team for Runner and KorvanePacketTunnel.";
inline constexpr char extensionMissing[] = "The packet tunnel extension is missing from this app bundle.";
} // namespace vpn_text

} // namespace host
