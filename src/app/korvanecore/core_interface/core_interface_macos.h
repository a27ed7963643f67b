#pragma once

#include "async/behavior_subject.h"
#include "channel/binary_messenger.h"
#include "channel/encodable_value.h"
#include "channel/method_result.h"
#include "core/logger/logger.h"
#include "korvanecore/core_interface/admin_bg_client.h"
#include "korvanecore/core_interface/core_interface_desktop.h"
#include "korvanecore/core_interface/vpn_config_snapshot.h"

#include <QElapsedTimer>
#include <chrono>
#include <memory>
#include <optional>

// The host's VPN channels.
inline constexpr char kMacOSVpnChannel[] = "com.korvane.app/macos-vpn";
inline constexpr char kMacOSVpnStatusChannel[] = "com.korvane.app/macos-vpn-status";

// Every wait of the VPN path, so tests can run them on a fake clock.
struct MacOSVpnLimits {
    std::chrono::milliseconds quietForegroundStop{5000};
    std::chrono::milliseconds foregroundStop{2000};
    std::chrono::milliseconds channelShutdown{1000};
    std::chrono::milliseconds adminStop{8000};
    std::chrono::milliseconds adminStatus{3000};
    std::chrono::milliseconds adminReload{30000};
    std::chrono::milliseconds foregroundRetry{1000};
};

// A failure of the VPN path with the text to show.
class CoreInterfaceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The core interface of this build: the desktop companion core, plus VPN mode run by the host (its packet-tunnel
// extension or privileged tunnel service) over the host's VPN channels. While the host runs the core, the
// background client talks to the core inside the tunnel over plaintext loopback with a secret header.
// GUI thread only.
class CoreInterfaceMacOS : public CoreInterfaceDesktop {
    Q_OBJECT
public:
    // `host` is the messenger end on which the host's VPN channels are answered; it must outlive the interface.
    explicit CoreInterfaceMacOS(platform::BinaryMessenger& host, platform::Clock& clock = platform::Clock::system(),
                                CoreLocations locations = CoreLocations::find(), CoreLaunchLimits limits = {},
                                quint16 port = 17080, MacOSVpnLimits vpnLimits = {}, QObject* parent = nullptr);
    ~CoreInterfaceMacOS() override;

    // A host call that fails throws platform::MethodErrorException (code "MACOS_VPN", ...); the first setup's
    // "initialize" failing passes out that way too.
    QCoro::Task<QString> setup(AppDirectoriesEntity directories, bool debug, int mode) override;
    platform::Stream<platform::Unit> clientChanges() override;
    platform::Stream<CoreStatus> managedStatus() override;
    QCoro::Task<void> setOptions(SingboxConfigOption options) override;
    QCoro::Task<void> startManaged(QString configPath, QString configName, bool disableMemoryLimit) override;
    QCoro::Task<bool> stop(bool quiet = false) override;
    QCoro::Task<std::optional<bool>> reloadManaged(QString configPath, QString configName,
                                                   bool disableMemoryLimit) override;
    QCoro::Task<bool> resetTunnel() override;
    QCoro::Task<void> installAdminBgService() override;
    void onCoreProcessExited(const QString& message) override;
    void onCoreProcessRestarted() override;
    QCoro::Task<void> dispose() override;

    // Fails with "Set up the core before snapshotting a VPN configuration." before the first setup.
    QCoro::Task<VpnConfigSnapshot> snapshotConfiguration(QString configPath);

    // Read by other features.
    bool available() const { return available_; }
    bool proxyThroughTunnel() const { return proxyThroughTunnel_; }
    bool tunnelService() const { return tunnelService_; }
    bool serviceReady() const { return serviceReady_; }
    bool platformManaged() const { return platformManaged_; }
    const QString& hostStatus() const { return hostStatus_; }
    std::optional<quint16> tunnelPort() const { return tunnelPort_; }

Q_SIGNALS:
    // Behind clientChanges(): one per change, and the end of the stream at dispose.
    void clientChanged();
    void clientChangesClosed();

private:
    void _receiveState(const platform::EncodableMap& state);
    void _attachExtensionClient(quint16 port, const QString& secret);
    void _listenForeground();
    void _notifyClientChange();
    void _checkResponse(const kcore::CoreInfoResponse& reply, bool allowStopped = false) const;
    std::unique_ptr<AdminBgClient> _adminBgClientOrNull() const;
    QCoro::Task<bool> _adminBgEngineStarted();
    QCoro::Task<bool> _stopAdminBgEngine();

    // The host's answer as a value: a channel error (or no handler) is thrown.
    QCoro::Task<platform::EncodableValue> callHost(QString method, platform::EncodableValue arguments = {});
    void applyAnswer(const platform::EncodableValue& answer);
    void publish(CoreStatus status);
    QCoro::Task<bool> stopSteps(bool quiet);
    Logger log() const;

    platform::BinaryMessenger& host_;
    platform::Clock& clock_;
    MacOSVpnLimits vpnLimits_;

    std::unique_ptr<platform::BehaviorSubject<CoreStatus>> managedStatus_;
    std::optional<platform::Subscription> hostStatusSubscription_;
    std::shared_ptr<platform::Subscription> foregroundSubscription_;
    std::unique_ptr<platform::TimerHandle> foregroundRetry_;
    std::shared_ptr<grpc::Channel> tunnelChannel_;
    std::optional<quint16> tunnelPort_;
    std::optional<QString> tunnelSecret_;
    std::optional<QString> workingDirectory_;
    std::optional<SingboxConfigOption> lastOptions_;
    bool platformManaged_ = false;
    bool platformStarting_ = false;
    bool stopping_ = false;
    bool available_ = false;
    bool proxyThroughTunnel_ = false;
    bool tunnelService_ = false;
    bool serviceReady_ = false;
    bool transitioning_ = false;
    bool disposed_ = false;
    QString hostStatus_ = QStringLiteral("disconnected");
};
