/*
 * Runs a connection either in the foreground core or through a tunnel owned by the macOS host, and
 * merges both into one status stream. Host state maps, whether answers or events, go through
 * _receiveState, which updates the flags, attaches the tunnel client and publishes.
 * platformManaged_ says which side's status counts. The order is setup, setOptions, then
 * startManaged, which begins with a quiet stop. stopping_, platformStarting_ and transitioning_
 * filter host events that arrive in mid-operation. The object can go away during a wait, so the
 * longer coroutines hold a QPointer and test it before touching members again.
 */
#include "korvanecore/core_interface/core_interface_macos.h"

#include "async/delay.h"
#include "channel/event_channel.h"
#include "channel/method_channel.h"
#include "korvanecore/core_interface/error_description.h"
#include "korvanecore/core_interface/loopback_channel.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QStringBuilder>

namespace {

using namespace std::chrono_literals;
using platform::EncodableMap;
using platform::EncodableValue;

// The values compared with "status" in the host's state maps; a spelling that differs from the
// host's would make that state fall through to the stopped case.
const QString kConnected = QStringLiteral("connected");
const QString kConnecting = QStringLiteral("connecting");
const QString kReasserting = QStringLiteral("reasserting");
const QString kDisconnecting = QStringLiteral("disconnecting");
const QString kDisconnected = QStringLiteral("disconnected");

constexpr char kVpnUnavailable[] = "VPN is unavailable in this build. Proxy modes are available.";
constexpr char kCredentialsMissing[] = "The saved VPN control credentials are missing.";
// How often the stop looks whether the dropped tunnel channel is gone.
constexpr auto kChannelPoll = 25ms;

// Reasserting counts as active because the tunnel still exists then; disconnecting does not, so a
// tunnel on its way down is not adopted by _receiveState.
bool isActive(const QString& status) {
    return status == kConnected || status == kConnecting || status == kReasserting;
}

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString ms(const QElapsedTimer& timer) {
    return QString::number(timer.elapsed());
}

// Gives nullopt for a missing key and for a value that is not a string. An empty string still
// counts as present, so callers that need content test for that themselves.
std::optional<QString> textOf(const EncodableMap& map, QStringView key) {
    const EncodableValue* value = map.find(key);
    if (value && value->isString())
        return value->toString();
    return std::nullopt;
}

// The text of a failure as the managed status shows it: a channel error's message (its text form when it has
// none), else the error's own text.
QString messageOf(const platform::Error& error) {
    if (const auto channelError = platform::methodErrorOf(error)) {
        if (!channelError->message.isEmpty())
            return channelError->message;
    }
    return describeError(error.exception);
}

// A helper whose object is gone while it waited: the rest of the operation has nothing to act on.
class InterfaceGone : public std::runtime_error {
public:
    InterfaceGone()
        : std::runtime_error("the core interface is gone") {}
};

} // namespace

// The clock is stored here as well because the base class keeps its own private. The status
// subject starts with a stopped value, so a status exists before the first event.
CoreInterfaceMacOS::CoreInterfaceMacOS(platform::BinaryMessenger& host, platform::Clock& clock,
                                       CoreLocations locations, CoreLaunchLimits limits, quint16 port,
                                       MacOSVpnLimits vpnLimits, QObject* parent)
    : CoreInterfaceDesktop(clock, std::move(locations), limits, port, parent)
    , host_(host)
    , clock_(clock)
    , vpnLimits_(vpnLimits)
    , managedStatus_(std::make_unique<platform::BehaviorSubject<CoreStatus>>(CoreStatus::stopped())) {}

CoreInterfaceMacOS::~CoreInterfaceMacOS() = default;

Logger CoreInterfaceMacOS::log() const {
    return infraLogger(QStringLiteral("CoreInterfaceLinux"));
}

// ---- set-up -------------------------------------------------------------------------------------------------

QCoro::Task<QString> CoreInterfaceMacOS::setup(AppDirectoriesEntity directories, bool debug, int mode) {
    // Becomes null if the object is destroyed while a co_await below is pending; `this` must not
    // be used after such a wait without testing it.
    QPointer self(this);
    // An existing host subscription means an earlier setup finished. The host is not initialized
    // again; just the foreground core is set up anew when it asks for it, and its status stream is
    // reopened.
    if (hostStatusSubscription_) {
        if (!needsSetup())
            co_return QString();
        const QString error = co_await CoreInterfaceDesktop::setup(std::move(directories), debug, mode);
        if (self && error.isEmpty())
            _listenForeground();
        co_return error;
    }

    // Must be read before `directories` is moved into the base setup on the next line.
    const QString working = QDir(directories.workingDir).absolutePath();
    const QString error = co_await CoreInterfaceDesktop::setup(std::move(directories), debug, mode);
    if (!self)
        throw InterfaceGone();
    if (!error.isEmpty())
        co_return error;
    // Stored only after the core came up, so snapshotConfiguration refuses to work until then.
    workingDirectory_ = working;
    const EncodableValue state = co_await callHost(QStringLiteral("initialize"));
    if (!self)
        throw InterfaceGone();
    // The first answer may already report an active tunnel, which is then adopted before events
    // are listened to.
    applyAnswer(state);
    // Tested again because another setup call could have subscribed while this one was waiting.
    if (!hostStatusSubscription_) {
        const platform::EventChannel events(host_, QString::fromLatin1(kMacOSVpnStatusChannel));
        hostStatusSubscription_ = events.receiveBroadcastStream().listen(
            [self](const EncodableValue& event) {
                if (self && event.isMap())
                    self->_receiveState(event.toMap());
            },
            [self](const platform::Error& failure) {
                if (self)
                    self->log().error(QStringLiteral("VPN status error: ") % failure.message());
            });
    }
    _listenForeground();
    co_return QString();
}

// Turns the three possible channel results into a value or an exception: a host error and an
// unanswered method both throw MethodErrorException, so callers handle one failure type.
QCoro::Task<EncodableValue> CoreInterfaceMacOS::callHost(QString method, EncodableValue arguments) {
    const platform::MethodChannel channel(host_, QString::fromLatin1(kMacOSVpnChannel));
    platform::MethodResult result = co_await channel.invokeMethod(method, std::move(arguments));
    if (const auto* error = std::get_if<platform::MethodError>(&result))
        throw platform::MethodErrorException(*error);
    if (std::holds_alternative<platform::NotImplemented>(result))
        throw platform::MethodErrorException(platform::MethodError{
            QString::fromLatin1(platform::kNotImplementedCode),
            QStringLiteral("the host does not answer \"") % method % QStringLiteral("\""), {}});
    co_return std::get<EncodableValue>(std::move(result));
}

// An answer that is not a map leaves the last known host state untouched.
void CoreInterfaceMacOS::applyAnswer(const EncodableValue& answer) {
    if (answer.isMap())
        _receiveState(answer.toMap());
}

// Does nothing once dispose has released the subject, so late callbacks may still call it.
void CoreInterfaceMacOS::publish(CoreStatus status) {
    if (managedStatus_)
        managedStatus_->add(std::move(status));
}

// Bridges two Qt signals to a stream: clientChanged gives data and clientChangesClosed ends it.
// Listening after dispose ends at once, since the closing signal has already been sent and would
// not come again.
platform::Stream<platform::Unit> CoreInterfaceMacOS::clientChanges() {
    return platform::Stream<platform::Unit>([self = QPointer(this)](platform::Observer<platform::Unit> observer) {
        if (!self || self->disposed_) {
            if (observer.onDone)
                observer.onDone();
            return platform::Subscription();
        }
        // Both slots need the same observer, so it moves into shared ownership and lives as long
        // as either connection.
        auto shared = std::make_shared<platform::Observer<platform::Unit>>(std::move(observer));
        auto changed = QObject::connect(self, &CoreInterfaceMacOS::clientChanged, self, [shared] {
            if (shared->onData)
                shared->onData(platform::unit);
        });
        auto closed = QObject::connect(self, &CoreInterfaceMacOS::clientChangesClosed, self, [shared] {
            if (shared->onDone)
                shared->onDone();
        });
        return platform::Subscription([changed, closed] {
            QObject::disconnect(changed);
            QObject::disconnect(closed);
        });
    });
}

platform::Stream<CoreStatus> CoreInterfaceMacOS::managedStatus() {
    return managedStatus_ ? managedStatus_->stream() : platform::Stream<CoreStatus>();
}

// ---- the foreground core's status ---------------------------------------------------------------------------

void CoreInterfaceMacOS::_listenForeground() {
    foregroundRetry_.reset();
    if (foregroundSubscription_)
        foregroundSubscription_->cancel();
    auto subscription = std::make_shared<platform::Subscription>();
    foregroundSubscription_ = subscription;
    QPointer self(this);
    // Used only as an identity to compare, not dereferenced. Capturing the shared pointer instead
    // could let the subscription keep itself alive through its own callback.
    const platform::Subscription* current = subscription.get();
    *subscription = fgClient()->coreInfoListener().listen(
        [self](const kcore::CoreInfoResponse& reply) {
            // While the host's tunnel is in charge, the foreground core's state must not overwrite
            // the tunnel's.
            if (!self || self->platformManaged_)
                return;
            // A reply that cannot be turned into a status is logged and skipped, and the previous
            // status stays.
            try {
                self->publish(reply.message_type() == kcore::MessageType::ALREADY_STOPPED
                                  ? CoreStatus::stopped()
                                  : CoreStatus::fromCoreInfo(reply));
            } catch (const std::exception& unknown) {
                self->log().warning(QStringLiteral("foreground status ignored: ") % QString::fromUtf8(unknown.what()));
            }
        },
        [self, current](const platform::Error& error) {
            if (!self)
                return;
            self->log().debug(QStringLiteral("foreground status stream ended: ") % error.message());
            // Retries after a delay, and only if this subscription is still the latest one; a
            // restart of the core may have opened another in the meantime.
            self->foregroundRetry_ = self->clock_.schedule(self->vpnLimits_.foregroundRetry, [self, current] {
                if (self && self->foregroundSubscription_.get() == current)
                    self->_listenForeground();
            });
        });
}

// The old stream ended with the crashed process, so status is subscribed again through the client
// now in use.
void CoreInterfaceMacOS::onCoreProcessRestarted() {
    _listenForeground();
}

// Ignored while the tunnel carries the connection, since the foreground process is not what the
// user is connected through. An already stopped status is kept too, so an earlier alert or message
// is not replaced.
void CoreInterfaceMacOS::onCoreProcessExited(const QString& message) {
    if (platformManaged_ || !managedStatus_)
        return;
    const auto& latest = managedStatus_->value();
    if (latest && latest->is<CoreStopped>())
        return;
    publish(CoreStatus::stopped(CoreAlert::startFailed, message));
}

// ---- the host's state maps ----------------------------------------------------------------------------------

void CoreInterfaceMacOS::_receiveState(const EncodableMap& state) {
    const auto isTrue = [&](QStringView key) {
        const EncodableValue* value = state.find(key);
        return value && value->isBool() && value->toBool();
    };
    available_ = isTrue(u"available");
    proxyThroughTunnel_ = isTrue(u"proxyThroughTunnel");
    tunnelService_ = isTrue(u"tunnelService");
    serviceReady_ = isTrue(u"serviceReady");
    hostStatus_ = textOf(state, u"status").value_or(kDisconnected);

    // A late "connected" event during a stop would otherwise set platformManaged_ again and
    // re-attach the client being dropped. It is recorded as disconnecting instead.
    if (stopping_ && isActive(hostStatus_)) {
        hostStatus_ = kDisconnecting;
        publish(CoreStatus::stopping());
        return;
    }
    if (isActive(hostStatus_))
        platformManaged_ = true; // also adopts a tunnel that ran before the app started
    // Flags are up to date by now, but with no tunnel in charge the published status belongs to
    // the foreground core.
    if (!platformManaged_)
        return;

    const QString activation = textOf(state, u"activation").value_or(QString());
    const std::optional<QString> message = textOf(state, u"message");
    // Comes before the starting case so that the host's message, such as a request for approval,
    // is shown even while a start is pending.
    if (activation == u"waitingForApproval" && hostStatus_ == kDisconnected) {
        publish(CoreStatus::stopped(std::nullopt, message));
        return;
    }
    // The host may still report disconnected before the tunnel comes up, so this is shown as
    // starting. A failed activation or a required reboot is excluded, because waiting longer would
    // not help.
    if (platformStarting_ && hostStatus_ == kDisconnected && activation != u"failed" &&
        activation != u"requiresReboot") {
        publish(CoreStatus::starting());
        return;
    }
    if (hostStatus_ == kConnected) {
        const EncodableValue* port = state.find(u"port");
        const std::optional<QString> secret = textOf(state, u"secret");
        // Accepts 1 to 65535. Checking before the cast matters: 65537 cast to quint16 would become
        // port 1.
        const bool portUsable = port && port->isInt() && port->toInt64() > 0 && port->toInt64() <= 65535;
        if (portUsable && secret && !secret->isEmpty()) {
            _attachExtensionClient(static_cast<quint16>(port->toInt64()), *secret);
            publish(CoreStatus::started());
        } else {
            publish(CoreStatus::stopped(std::nullopt, QString::fromLatin1(kCredentialsMissing)));
        }
        return;
    }
    if (hostStatus_ == kConnecting || hostStatus_ == kReasserting) {
        publish(CoreStatus::starting());
        return;
    }
    if (hostStatus_ == kDisconnecting) {
        publish(CoreStatus::stopping());
        return;
    }
    // During a start, a disconnected state is left to startManaged, which publishes the failure
    // with its alert; publishing here would show a plain stop first.
    if (transitioning_)
        return;
    publish(CoreStatus::stopped(std::nullopt, message));
}

// Points the background client at the tunnel's core. The channel is reused when port and secret
// both match the last ones; a change in either makes a new channel.
void CoreInterfaceMacOS::_attachExtensionClient(quint16 port, const QString& secret) {
    if (tunnelChannel_ && tunnelPort_ == port && tunnelSecret_ == secret) {
        // A quiet stop keeps the channel but sets the background client to the foreground one. In
        // that case a new client on the kept channel is enough.
        if (!isSingleChannel())
            return; // already attached
        setBgClient(std::make_shared<CoreClient>(tunnelChannel_, clock_));
    } else {
        // The old channel goes when its last call lets go of it; nobody waits for that here.
        auto old = std::exchange(tunnelChannel_, makeSecretLoopbackChannel(port, secret.toStdString()));
        tunnelPort_ = port;
        tunnelSecret_ = secret;
        setBgClient(std::make_shared<CoreClient>(tunnelChannel_, clock_));
        old.reset();
    }
    _notifyClientChange();
}

// Silent during a start, which sends its own single event at the end, and after dispose.
void CoreInterfaceMacOS::_notifyClientChange() {
    if (!transitioning_ && !disposed_)
        Q_EMIT clientChanged();
}

// Accepts EMPTY and ALREADY_STARTED. ALREADY_STOPPED passes only when the caller was stopping, so
// stopping twice succeeds while a start answered that way throws.
void CoreInterfaceMacOS::_checkResponse(const kcore::CoreInfoResponse& reply, bool allowStopped) const {
    const auto type = reply.message_type();
    if (type == kcore::MessageType::EMPTY || type == kcore::MessageType::ALREADY_STARTED ||
        (allowStopped && type == kcore::MessageType::ALREADY_STOPPED))
        return;
    throw CoreInterfaceError(kcore::MessageType_Name(type) + ": " + reply.message());
}

// ---- options and start --------------------------------------------------------------------------------------

QCoro::Task<void> CoreInterfaceMacOS::setOptions(SingboxConfigOption options) {
    // Saved before TUN is switched off below, because startManaged needs the requested value to
    // choose the route. It is kept even if the core then rejects the settings.
    lastOptions_ = options;
    // The foreground core never runs a TUN device: only the host's tunnel does.
    options.enableTun = false;
    kcore::ChangeKorvaneSettingsRequest request;
    request.set_korvane_settings_json(options.toJson().dump());
    // The local keeps the client alive through the wait, even if the interface switches to another
    // one meanwhile.
    const auto client = fgClient();
    const kcore::CoreInfoResponse reply = co_await client->changeKorvaneSettings(std::move(request));
    _checkResponse(reply);
}

QCoro::Task<VpnConfigSnapshot> CoreInterfaceMacOS::snapshotConfiguration(QString configPath) {
    if (!workingDirectory_)
        throw CoreInterfaceError("Set up the core before snapshotting a VPN configuration.");
    co_return co_await snapshotVpnConfiguration(std::move(configPath), *workingDirectory_);
}

QCoro::Task<void> CoreInterfaceMacOS::startManaged(QString configPath, QString configName, bool disableMemoryLimit) {
    if (!lastOptions_)
        throw CoreInterfaceError("Apply connection options before starting the core.");
    // With TUN off, system proxy on and proxyThroughTunnel_ true, proxyOnly is true and the host
    // is used. With TUN on, proxyOnly is false and the host is used as well. With all three off,
    // the foreground core runs the connection.
    const bool proxyOnly = !lastOptions_->enableTun && lastOptions_->setSystemProxy && proxyThroughTunnel_;
    const bool usesHost = lastOptions_->enableTun || proxyOnly;
    if (usesHost && !available_)
        throw CoreInterfaceError(kVpnUnavailable);

    QPointer self(this);
    // Holds back client change events until the end, including those from the steps inside the
    // stop and the attach.
    transitioning_ = true;
    std::optional<platform::Error> failure;
    try {
        // Must run before the flags are set below, since stopping clears both platformManaged_ and
        // platformStarting_.
        co_await stop(true);
        if (!self)
            throw InterfaceGone();
        publish(CoreStatus::starting());
        if (usesHost) {
            // Set before the first wait of this branch, so foreground events arriving during the
            // snapshot are already ignored.
            platformManaged_ = true;
            platformStarting_ = true;
            const VpnConfigSnapshot snapshot = co_await snapshotConfiguration(configPath);
            if (!self)
                throw InterfaceGone();
            EncodableMap resources;
            resources.reserve(static_cast<qsizetype>(snapshot.resources.size()));
            for (const auto& [name, bytes] : snapshot.resources)
                resources.insert(name, bytes);
            EncodableMap arguments{
                {QStringLiteral("configContent"), snapshot.configContent},
                {QStringLiteral("resources"), std::move(resources)},
                {QStringLiteral("configName"), configName},
                {QStringLiteral("settingsJSON"), QString::fromStdString(lastOptions_->toJson().dump())},
                {QStringLiteral("disableMemoryLimit"), disableMemoryLimit},
                {QStringLiteral("proxyOnly"), proxyOnly},
            };
            const EncodableValue answer = co_await callHost(QStringLiteral("start"), std::move(arguments));
            if (!self)
                throw InterfaceGone();
            // Cleared before the answer is applied; otherwise a disconnected answer would be
            // published as starting again.
            platformStarting_ = false;
            applyAnswer(answer);
            // Reads the state just applied. If the answer was not a map, the status left by the
            // last event decides.
            if (hostStatus_ != kConnected)
                throw CoreInterfaceError("The system did not connect the VPN.");
            if (tunnelService_) {
                // For the service, a connected tunnel does not prove that the engine inside it
                // runs, so the engine is asked directly.
                const bool running = co_await _adminBgEngineStarted();
                if (!self)
                    throw InterfaceGone();
                if (!running)
                    throw CoreInterfaceError("VPN service reported connected but the engine is not running.");
            }
        } else {
            platformManaged_ = false;
            // Both roles share the foreground client here, as no tunnel is involved.
            setBgClient(fgClient());
            kcore::StartRequest request;
            request.set_config_path(configPath.toStdString());
            request.set_config_name(configName.toStdString());
            request.set_disable_memory_limit(disableMemoryLimit);
            const auto client = fgClient();
            const kcore::CoreInfoResponse reply = co_await startAndConfirm(client, std::move(request), clock_);
            if (!self)
                throw InterfaceGone();
            _checkResponse(reply);
        }
        publish(CoreStatus::started());
    } catch (...) {
        failure = platform::Error::current();
    }
    // No member may be touched once the object is gone; the stored failure, if there is one, still
    // reaches the caller.
    if (!self) {
        if (failure)
            failure->rethrow();
        co_return;
    }
    if (failure) {
        platformStarting_ = false;
        publish(CoreStatus::stopped(CoreAlert::startFailed, messageOf(*failure)));
    }
    // Must be cleared before the notification, which is suppressed while it is set.
    transitioning_ = false;
    _notifyClientChange(); // one event per start, success or not
    if (failure)
        failure->rethrow();
}

// ---- stop ---------------------------------------------------------------------------------------------------

QCoro::Task<bool> CoreInterfaceMacOS::stop(bool quiet) {
    QPointer self(this);
    try {
        co_return co_await stopSteps(quiet);
    } catch (...) {
        // Left set after a failure, it would make _receiveState report each later active tunnel as
        // disconnecting.
        if (self)
            stopping_ = false;
        throw;
    }
}

// A quiet stop prepares a start: it publishes no stopping or stopped status of its own and keeps
// the tunnel channel. A full stop ends the service engine, asks the host, drops the channel and
// then stops the foreground core.
QCoro::Task<bool> CoreInterfaceMacOS::stopSteps(bool quiet) {
    QPointer self(this);
    QElapsedTimer total;
    total.start();
    // The host's stop runs the tunnel's disconnect as child processes: ask it only when a tunnel may be up.
    const bool tunnelMayRun =
        hostStatus_ != kDisconnected || tunnelChannel_ || (!quiet && (platformManaged_ || platformStarting_));
    platformStarting_ = false;
    if (!quiet) {
        stopping_ = true;
        publish(CoreStatus::stopping());
    }
    const bool useService = !quiet && tunnelService_ && tunnelChannel_;
    platformManaged_ = false;
    // Releases the old background client early, so it does not hold the tunnel channel when the
    // wait below expects it to end.
    setBgClient(fgClient());

    bool engineStopped = false;
    if (useService) {
        engineStopped = co_await _stopAdminBgEngine();
        if (!self)
            throw InterfaceGone();
    } else {
        log().debug(QStringLiteral("stop: no VPN service engine to stop (quiet=") % flag(quiet) % QStringLiteral(" tunnel=") %
                      flag(tunnelService_) % QStringLiteral(" channel=") % flag(tunnelChannel_ != nullptr) % u')');
    }

    if ((available_ || tunnelService_) && tunnelMayRun) {
        QElapsedTimer step;
        step.start();
        EncodableMap arguments;
        // Sent only after the service confirmed its stop; when that call failed or was not made,
        // the host is not told the engine has stopped.
        if (engineStopped)
            arguments.insert(QStringLiteral("engineStopped"), true);
        const EncodableValue answer = co_await callHost(QStringLiteral("stop"), std::move(arguments));
        if (!self)
            throw InterfaceGone();
        log().info(QStringLiteral("stop: native stop in ") % ms(step) % QStringLiteral("ms (engineStopped=") %
                   flag(engineStopped) % u')');
        applyAnswer(answer);
    }

    if (quiet) {
        QElapsedTimer step;
        step.start();
        const auto client = fgClient();
        const kcore::CoreInfoResponse reply =
            co_await client->stop({}, CallLimit::waitLimit(vpnLimits_.quietForegroundStop));
        if (!self)
            throw InterfaceGone();
        _checkResponse(reply, true);
        log().info(QStringLiteral("stop: quiet fg stop in ") % ms(step) % QStringLiteral("ms; total ") % ms(total) %
                   QStringLiteral("ms"));
        stopping_ = false;
        co_return true; // the tunnel channel stays for a quick re-attach
    }

    // Emptying the members before the notification means listeners that react to it no longer find
    // the old channel here.
    std::shared_ptr<grpc::Channel> channel = std::exchange(tunnelChannel_, {});
    tunnelPort_.reset();
    tunnelSecret_.reset();
    _notifyClientChange();
    if (channel) {
        QElapsedTimer step;
        step.start();
        // The local reference is given up too, leaving a weak one to watch with; a strong one
        // would keep the channel alive for the whole wait.
        const std::weak_ptr<grpc::Channel> dropped = std::exchange(channel, {});
        // A channel ends when its last holder lets go; listeners of the old client let go once they resubscribe.
        const QDateTime until = clock_.now().addMSecs(vpnLimits_.channelShutdown.count());
        // Looks every 25 ms until the limit. Running out of time is only logged, and the stop goes
        // on.
        while (!dropped.expired() && clock_.now() < until) {
            co_await platform::delay(clock_, kChannelPoll);
            if (!self)
                throw InterfaceGone();
        }
        if (dropped.expired())
            log().info(QStringLiteral("stop: channel shutdown in ") % ms(step) % QStringLiteral("ms"));
        else
            log().warning(QStringLiteral("stop: channel shutdown after ") % ms(step) %
                          QStringLiteral("ms: the channel is still in use"));
    }

    QElapsedTimer step;
    step.start();
    const auto client = fgClient();
    // Sent after a tunnel connection as well. ALREADY_STOPPED is accepted below, so an idle
    // foreground core does not make the stop fail.
    const kcore::CoreInfoResponse reply = co_await client->stop({}, CallLimit::waitLimit(vpnLimits_.foregroundStop));
    if (!self)
        throw InterfaceGone();
    _checkResponse(reply, true);
    log().info(QStringLiteral("stop: fg stop in ") % ms(step) % QStringLiteral("ms"));
    publish(CoreStatus::stopped());
    log().info(QStringLiteral("stop: TOTAL ") % ms(total) % QStringLiteral("ms"));
    stopping_ = false;
    co_return true;
}

// ---- the privileged service ---------------------------------------------------------------------------------

std::unique_ptr<AdminBgClient> CoreInterfaceMacOS::_adminBgClientOrNull() const {
    // Without a channel or with an empty secret there is no client. Both members are cleared by a
    // full stop, so afterwards this gives null.
    if (!tunnelChannel_ || !tunnelSecret_ || tunnelSecret_->isEmpty())
        return nullptr;
    return std::make_unique<AdminBgClient>(tunnelChannel_, clock_);
}

// A failure is logged and reported as false instead of thrown, so stopSteps can still go on to the
// host's own stop.
QCoro::Task<bool> CoreInterfaceMacOS::_stopAdminBgEngine() {
    const auto admin = _adminBgClientOrNull();
    if (!admin)
        co_return false;
    QPointer self(this);
    QElapsedTimer step;
    step.start();
    std::optional<platform::Error> failure;
    try {
        co_await admin->stop({}, CallLimit::waitLimit(vpnLimits_.adminStop));
    } catch (...) {
        failure = platform::Error::current();
    }
    if (!self)
        co_return false;
    if (failure) {
        log().warning(QStringLiteral("stop: AdminBg.Stop failed in ") % ms(step) % QStringLiteral("ms: ") %
                      failure->message());
        co_return false;
    }
    log().info(QStringLiteral("stop: AdminBg.Stop ok in ") % ms(step) % QStringLiteral("ms"));
    co_return true;
}

// True only for the exact message "started". No client, a failed call or another message gives
// false.
QCoro::Task<bool> CoreInterfaceMacOS::_adminBgEngineStarted() {
    const auto admin = _adminBgClientOrNull();
    if (!admin)
        co_return false;
    QPointer self(this);
    try {
        const auto reply = co_await admin->status({}, CallLimit::waitLimit(vpnLimits_.adminStatus));
        co_return reply.message() == "started";
    } catch (...) {
        if (self)
            log().warning(QStringLiteral("admin_bgservice status failed: ") % platform::Error::current().message());
    }
    co_return false;
}

// Three results: nullopt when the host's tunnel is not in charge, true when the running engine
// took the new configuration, and false when it could not be reloaded in place.
QCoro::Task<std::optional<bool>> CoreInterfaceMacOS::reloadManaged(QString configPath, QString configName,
                                                                   bool disableMemoryLimit) {
    if (!platformManaged_)
        co_return std::nullopt;
    const auto admin = _adminBgClientOrNull();
    if (!tunnelService_ || !admin || !lastOptions_)
        co_return false; // the packet-tunnel extension reloads by restarting
    QPointer self(this);
    std::optional<platform::Error> failure;
    try {
        // Inside the try, so a configuration that cannot be read also ends as false rather than as
        // an exception.
        const VpnConfigSnapshot snapshot = co_await snapshotConfiguration(configPath);
        if (!self)
            co_return false;
        adminbgservice::AdminBgStartRequest request;
        request.set_config_content(snapshot.configContent.toStdString());
        request.set_config_name(configName.toStdString());
        request.set_disable_memory_limit(disableMemoryLimit);
        request.set_owner_pid(static_cast<qint32>(QCoreApplication::applicationPid()));
        auto& resources = *request.mutable_resources();
        for (const auto& [name, bytes] : snapshot.resources)
            resources[name.toStdString()] = bytes.toStdString();
        request.set_settings_json(lastOptions_->toJson().dump());
        co_await admin->reload(std::move(request), CallLimit::waitLimit(vpnLimits_.adminReload));
    } catch (...) {
        failure = platform::Error::current();
    }
    if (!failure)
        co_return true;
    if (self)
        log().info(QStringLiteral("the VPN service did not hot reload, restarting: ") % failure->message());
    co_return false;
}

// A failed stop throws before the reset is sent. When the host offers neither tunnel nor service,
// there is nothing to reset and the result is still true.
QCoro::Task<bool> CoreInterfaceMacOS::resetTunnel() {
    QPointer self(this);
    co_await stop(false);
    if (!self)
        co_return false;
    if (available_ || tunnelService_)
        co_await callHost(QStringLiteral("reset"));
    co_return true;
}

// Does nothing when the service is already reported ready. A refusal by the host is rethrown as
// CoreInterfaceError with the host's message, or with the exception's own text when that is empty.
QCoro::Task<void> CoreInterfaceMacOS::installAdminBgService() {
    if (!tunnelService_)
        throw CoreInterfaceError(kVpnUnavailable);
    if (serviceReady_)
        co_return;
    QPointer self(this);
    std::optional<QString> refused;
    try {
        co_await callHost(QStringLiteral("installTunnelService"));
    } catch (const platform::MethodErrorException& error) {
        refused = error.error().message.isEmpty() ? QString::fromUtf8(error.what()) : error.error().message;
    }
    if (refused)
        throw CoreInterfaceError(refused->toStdString());
    if (!self)
        throw InterfaceGone();
    // The installation's answer is not used; serviceReady_ changes only in _receiveState, so a
    // fresh state is fetched and applied before it is tested.
    const EncodableValue state = co_await callHost(QStringLiteral("status"));
    if (!self)
        throw InterfaceGone();
    applyAnswer(state);
    if (!serviceReady_)
        throw CoreInterfaceError("The VPN service was installed but is not ready yet. Try connecting again.");
}

QCoro::Task<void> CoreInterfaceMacOS::dispose() {
    auto givingUp = CoreInterfaceDesktop::dispose();
    co_await givingUp;
    hostStatusSubscription_.reset();
    if (foregroundSubscription_)
        foregroundSubscription_->cancel();
    foregroundSubscription_.reset();
    foregroundRetry_.reset();
    tunnelChannel_.reset();
    // A second dispose must not send the closing signal again. The flag is set first, so a
    // listener that subscribes in response is ended at once.
    if (!disposed_) {
        disposed_ = true;
        Q_EMIT clientChangesClosed();
    }
    // Released after the host and foreground subscriptions, which publish into it. From here
    // managedStatus() gives an empty stream.
    managedStatus_.reset();
    co_return;
}
