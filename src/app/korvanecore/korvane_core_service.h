#pragma once

#include "async/behavior_subject.h"
#include "async/clock.h"
#include "async/lazy_task.h"
#include "async/result.h"
#include "async/stream.h"
#include "async/subscription.h"
#include "core/logger/log_level.h"
#include "core/logger/logger.h"
#include "features/connection/model/connection_failure.h"
#include "korvanecore/core_interface/core_client.h"
#include "korvanecore/core_interface/core_interface.h"
#include "korvanecore/pending_fetch_url.h"
#include "singbox/model/core_status.h"
#include "singbox/model/singbox_config_option.h"
#include "state/providers.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <kcore.pb.h>
#include <map>
#include <memory>
#include <optional>

// The one way into the proxy core: owns the core interface, publishes one core status stream made of the
// interface's managed status and the core's own states, forwards the core's logs into the app's loggers and wraps
// every call of the core in an operation that yields a failure text or a value. GUI thread only.
class KorvaneCoreService : public QObject, private InfraLogger {
    Q_OBJECT
public:
    using Unit = platform::Unit;
    template <typename T, typename F = QString> using Task = platform::LazyTask<T, F>;
    using StreamFactory = std::function<platform::Stream<Unit>()>;
    // How an init failure reaches the user (the provider wires the toast service; tests record).
    using ErrorToast = std::function<void(const QString&)>;

    // `ref` is the container handle: the app directories, the core log level, CoreRestartSignal and the toasts are
    // read through it when needed, never watched. The service owns `coreInterface` for its whole life.
    KorvaneCoreService(platform::Ref ref, std::unique_ptr<CoreInterface> coreInterface,
                       platform::Clock& clock = platform::Clock::system(), QObject* parent = nullptr);
    ~KorvaneCoreService() override;

    CoreInterface& coreInterface() const { return *coreInterface_; }
    // The last status published; CoreStopped before the first.
    const CoreStatus& currentStatus() const { return currentStatus_; }

    void setErrorToast(ErrorToast toast) { errorToast_ = std::move(toast); }

    // Runs setup; a failure is logged, published as CoreStopped and shown as an error toast; a success raises
    // CoreRestartSignal. Never throws.
    QCoro::Task<void> init();
    Task<Unit> setup();

    Task<Unit, ConnectionFailure> start(QString configPath, QString configName, bool disableMemoryLimit);
    // Gives up waiting for the interface after 12 s (its stop goes on by itself).
    Task<Unit> stop();
    // In place when the platform or the core can, else a restart.
    Task<Unit> reload(QString configPath, QString configName, bool disableMemoryLimit);
    Task<Unit> restart(QString configPath, QString configName, bool disableMemoryLimit);
    // A core that is not running yet (UNAVAILABLE) counts as success; other errors are thrown out of the task.
    Task<Unit> changeOptions(SingboxConfigOption options);

    // Foreground core.
    // A throwing call sets the core up once more and is sent again; an error that second time is thrown.
    Task<Unit> validateConfigByPath(QString configPath, QString tempPath);
    // The complete configuration the core would run; call errors are thrown.
    Task<QString> generateFullConfigByPath(QString configPath);
    Task<kcore::LANIPResponse> getLANIP();
    // timeoutMs 30000; the pending reply can be cancelled.
    PendingFetchUrl fetchUrl(QString url, QString userAgent);

    // Background core. A reply code other than OK fails with "<code> <message>"; call errors are logged and thrown.
    Task<Unit> selectOutbound(QString groupTag, QString outboundTag);
    Task<Unit> urlTest(QString tag, QStringList tags = {});
    Task<Unit> speedTest(QString tag, qint64 size, bool download);
    Task<Unit> startDeepSearch(QString tag);
    Task<Unit> clearSpeedTests();

    // Stops the core and resets the platform tunnel.
    Task<Unit> resetTunnel();

    // The status stream: the latest status first, never ends. Before a successful setup it carries the unset-client
    // error and ends.
    platform::Stream<CoreStatus> watchStatus();
    // The first group of each OutboundsInfo list, decoded and shared off the GUI thread (null for an empty list);
    // ends at once before setup.
    platform::Stream<OutboundGroupHandle> watchGroup();
    // The MainOutboundsInfo lists, the last known list first; ends at once before setup.
    platform::Stream<kcore::OutboundGroupList> watchActiveGroups();
    // The core's statistics; throws at once while the background client is unset.
    platform::Stream<kcore::SystemInfo> watchStats();

    // (Re)subscribes the log stream of one client under "<prefix>LogListener"; "bg" on the foreground client
    // itself cancels it instead (one log stream per core).
    QCoro::Task<void> startListeningLogs(QString prefix, std::shared_ptr<CoreClient> client);
    // A keyed subscription that replaces an earlier one of the same key; the stream's data are ignored.
    void listenSingle(const QString& key, const StreamFactory& factory);
    // Cancels every keyed subscription whose key starts with `prefix`.
    QCoro::Task<void> stopListenSingle(QString prefix);
    bool hasSubscription(const QString& key) const { return subscriptions_.contains(key); }
    static LoggingLevel getLogLevel(kcore::LogLevel level);
    // Subscribes the interface's managed status, once.
    void startListeningStatus(const std::shared_ptr<CoreClient>& bgClient);

private:
    using BackgroundCall = std::function<QCoro::Task<kcommon::Response>(std::shared_ptr<CoreClient>)>;

    void publish(CoreStatus status);
    void raiseRestartSignal();
    // The background core may be another one now: its logs are listened to and the restart signal raised.
    void followNewBackgroundCore();
    void listenLogs(const QString& prefix, std::shared_ptr<CoreClient> client);
    void stopListening(const QString& prefix);
    Task<Unit> backgroundCall(QString debugText, QString errorPrefix, BackgroundCall call);
    void onManagedStatus(const CoreStatus& status);
    void followCoreWhilePlatformStarted();
    void retryFollowing(const std::shared_ptr<platform::Subscription>& follower);
    void stopFollowingCore();
    void onCoreInfo(const kcore::CoreInfoResponse& reply);
    QCoro::Task<void> stopFailedCore();

    platform::Ref ref_;
    std::unique_ptr<CoreInterface> coreInterface_;
    platform::Clock& clock_;
    ErrorToast errorToast_;

    CoreStatus currentStatus_;
    platform::BehaviorSubject<CoreStatus> status_;
    std::map<QString, std::shared_ptr<platform::Subscription>> subscriptions_;
    kcore::OutboundGroupList lastGroupList_;
    std::optional<CoreStatus> lastManagedStatus_;
    std::optional<CoreStatus> lastCoreStatus_;
    std::optional<CoreStatus> pendingFailure_;
    std::shared_ptr<platform::Subscription> coreFollower_;
    std::unique_ptr<platform::TimerHandle> followRetry_;
};
