#include "vpn/macos_vpn_controller.h"

#include "channel/method_channel.h"
#include "platform/code_signing.h"
#include "platform/extension_activator.h"
#include "platform/secure_random.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace host {

namespace {

constexpr int kSecretBytes = 32;
constexpr quint32 kPortBase = 20000;
constexpr quint32 kPortRange = 40000;

VpnError hostError(const char* text) {
    return VpnError::host(QString::fromLatin1(text));
}

bool isActive(TunnelStatus status) {
    return status == TunnelStatus::connected || status == TunnelStatus::connecting ||
           status == TunnelStatus::reasserting;
}

QString statusWord(TunnelStatus status) {
    switch (status) {
    case TunnelStatus::connecting:
        return QStringLiteral("connecting");
    case TunnelStatus::connected:
        return QStringLiteral("connected");
    case TunnelStatus::reasserting:
        return QStringLiteral("reasserting");
    case TunnelStatus::disconnecting:
        return QStringLiteral("disconnecting");
    case TunnelStatus::invalid:
    case TunnelStatus::disconnected:
        break;
    }
    return QStringLiteral("disconnected");
}

bool listsText(const QVariant& value, const QStringList& wanted) {
    QStringList texts;
    if (value.typeId() == QMetaType::QStringList) {
        texts = value.toStringList();
    } else if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& item : value.toList()) {
            if (item.typeId() != QMetaType::QString)
                return false;
            texts.append(item.toString());
        }
    } else {
        return false;
    }
    return std::ranges::any_of(wanted, [&](const QString& text) { return texts.contains(text); });
}

} // namespace

MacOSVPNController::MacOSVPNController(platform::BinaryMessenger& messenger, BundleSettings settings,
                                       TunnelProviderPlatform providerPlatform, TunnelServiceSetup serviceSetup,
                                       QObject* parent)
    : QObject(parent)
    , settings_(std::move(settings))
    , platform_(providerPlatform)
    , activation_(platform_.activator, settings_.extensionIdentifier)
    , tunnelService_(std::make_unique<TunnelServiceController>(std::move(serviceSetup))) {
    QPointer<MacOSVPNController> self(this);
    platform::MethodChannel(messenger, QString::fromLatin1(kVpnMethodChannel))
        .setMethodCallHandler([self](const platform::MethodCall& call, platform::MethodResultReply reply) {
            if (self)
                self->handle(call, std::move(reply));
        });
    platform::EventChannel(messenger, QString::fromLatin1(kVpnStatusChannel))
        .setStreamHandler(
            [self](const platform::EncodableValue&, platform::EventSink sink) -> std::optional<platform::MethodError> {
                if (self) {
                    self->eventSink_ = std::move(sink);
                    self->sendState();
                }
                return std::nullopt;
            },
            [self](const platform::EncodableValue&) -> std::optional<platform::MethodError> {
                if (self)
                    self->eventSink_.reset();
                return std::nullopt;
            });
    activation_.onStateChanged = [self] {
        if (self)
            self->sendState();
    };
    tunnelService_->onStateChanged = [self] {
        if (self)
            self->sendState();
    };
}

MacOSVPNController::~MacOSVPNController() {
    QObject::disconnect(observer_);
}

// ---- channel ----

void MacOSVPNController::sendState() {
    if (eventSink_)
        eventSink_->success(currentState());
}

platform::EncodableMap MacOSVPNController::currentState() {
    return settings_.networkExtensionEnabled ? status() : tunnelService_->state();
}

platform::EncodableMap MacOSVPNController::status() const {
    QString word = QStringLiteral("disconnected");
    if (manager_ && connection_)
        word = stopping_ ? QStringLiteral("disconnecting") : statusWord(connection_->status());
    platform::EncodableMap map{{QStringLiteral("available"), true},
                               {QStringLiteral("status"), word},
                               {QStringLiteral("activation"), activationName(activation_.activationState())}};
    if (const auto message = activationMessage(activation_.activationState()))
        map.insert(QStringLiteral("message"), *message);
    map.insert(QStringLiteral("proxyThroughTunnel"), settings_.appExtension);
    if (manager_ && manager_->protocol && manager_->protocol->providerConfiguration) {
        const platform::EncodableMap& provider = *manager_->protocol->providerConfiguration;
        for (const char* key : {"port", "secret"})
            if (const platform::EncodableValue* value = provider.find(QString::fromLatin1(key)))
                map.insert(QString::fromLatin1(key), *value);
    }
    return map;
}

void MacOSVPNController::handle(const platform::MethodCall& call, platform::MethodResultReply reply) {
    if (!settings_.networkExtensionEnabled)
        return tunnelService_->handle(call, std::move(reply));
    const QString& method = call.method;
    if (method == u"initialize" || method == u"status") {
        QPointer<MacOSVPNController> self(this);
        return loadConfigurations([self, reply](std::optional<VpnError> error) {
            if (!self)
                return;
            if (error)
                return reply.error(channelErrorOf(*error));
            reply.success(self->status());
            self->sendState();
        });
    }
    if (busy_) {
        if (method != u"stop")
            return reply.error(channelErrorOf(hostError(vpn_text::inProgress)));
        if (queuedStop_)
            return reply.error(channelErrorOf(hostError(vpn_text::alreadyStopping)));
        queuedStop_ = std::move(reply);
        cancelRequested_ = true;
        if (pendingConnection_ && waitingForConnection_)
            finishConnection(hostError(vpn_text::cancelled));
        else
            activation_.cancelPendingActivation();
        return;
    }
    busy_ = true;
    dispatch(call, std::move(reply));
}

void MacOSVPNController::dispatch(const platform::MethodCall& call, platform::MethodResultReply reply) {
    const Completion end = [self = QPointer<MacOSVPNController>(this), reply](std::optional<VpnError> error) {
        if (self)
            self->endOperation(reply, std::move(error));
    };
    if (call.method == u"start")
        return beginStart(call.arguments, end);
    if (call.method == u"stop") {
        stopping_ = true;
        sendState();
        return loadConfigurations(thenOr(end, [this, end] { stopProper(end); }));
    }
    if (call.method == u"reset")
        return loadConfigurations(thenOr(end, [this, end] { resetProper(end); }));
    busy_ = false;
    reply.notImplemented();
}

void MacOSVPNController::endOperation(const platform::MethodResultReply& reply, std::optional<VpnError> error) {
    busy_ = false;
    stopping_ = false;
    sendState();
    if (error)
        reply.error(channelErrorOf(*error));
    else
        reply.success(status());
    if (queuedStop_) {
        platform::MethodResultReply stopReply = std::move(*queuedStop_);
        queuedStop_.reset();
        cancelRequested_ = false;
        handle(platform::MethodCall{QStringLiteral("stop"), {}}, std::move(stopReply));
    }
}

std::optional<VpnError> MacOSVPNController::checkSigning() const {
    const auto information = platform_.signing.signingInformation();
    if (!information || !information->entitlements)
        return hostError(vpn_text::notSigned);
    const QVariantMap& entitlements = *information->entitlements;
    if (!settings_.appExtension) {
        const QVariant install = entitlements.value(QStringLiteral("com.apple.developer.system-extension.install"));
        if (install.typeId() != QMetaType::Bool || !install.toBool())
            return hostError(vpn_text::notSigned);
    }
    if (!listsText(entitlements.value(QStringLiteral("com.apple.developer.networking.networkextension")),
                   {QStringLiteral("packet-tunnel-provider"), QStringLiteral("packet-tunnel-provider-systemextension")}))
        return hostError(vpn_text::notSigned);
    if (!information->teamIdentifier)
        return hostError(vpn_text::notSigned);
    const QString extension = settings_.appExtension ? QStringLiteral("Contents/PlugIns/KorvanePacketTunnel.appex")
                                                     : QStringLiteral("Contents/Library/SystemExtensions/") +
                                                           settings_.extensionIdentifier +
                                                           QStringLiteral(".systemextension");
    if (!platform_.signing.bundleContains(extension))
        return hostError(vpn_text::extensionMissing);
    return std::nullopt;
}

MacOSVPNController::Completion MacOSVPNController::thenOr(Completion completion, std::function<void()> next) {
    return [self = QPointer<MacOSVPNController>(this), completion = std::move(completion),
            next = std::move(next)](std::optional<VpnError> error) {
        if (!self)
            return;
        if (error)
            return completion(std::move(error));
        next();
    };
}

// ---- saved configuration ----

void MacOSVPNController::loadConfigurations(Completion completion) {
    QPointer<MacOSVPNController> self(this);
    platform_.store.loadAll(
        [self, completion](std::expected<std::vector<TunnelConfiguration>, VpnError> loaded) {
            if (!self)
                return;
            if (!loaded)
                return completion(loaded.error());
            const auto matching = std::ranges::find_if(*loaded, [&](const TunnelConfiguration& configuration) {
                return configuration.protocol &&
                       configuration.protocol->providerBundleIdentifier == self->settings_.extensionIdentifier;
            });
            self->manager_ = matching == loaded->end() ? std::nullopt : std::optional(*matching);
            self->observeConnection();
            completion(std::nullopt);
        });
}

void MacOSVPNController::saveAndReload(TunnelConfiguration configuration, Completion completion) {
    QPointer<MacOSVPNController> self(this);
    const QString id = configuration.id;
    platform_.store.save(std::move(configuration), [self, id, completion](std::optional<VpnError> saved) {
        if (!self)
            return;
        if (saved)
            return completion(saved);
        self->platform_.store.load(id, [self, completion](std::expected<TunnelConfiguration, VpnError> reloaded) {
            if (!self)
                return;
            if (reloaded)
                self->manager_ = *reloaded;
            self->observeConnection();
            completion(reloaded ? std::nullopt : std::optional(reloaded.error()));
        });
    });
}

void MacOSVPNController::turnOnDemandOff(Completion completion) {
    manager_->onDemandEnabled = false;
    saveAndReload(*manager_, std::move(completion));
}

void MacOSVPNController::observeConnection() {
    QObject::disconnect(observer_);
    connection_.reset();
    if (!manager_)
        return;
    connection_ = platform_.store.connection(manager_->id);
    observer_ = connect(connection_.get(), &TunnelConnection::statusChanged, this,
                        &MacOSVPNController::connectionChanged);
}

// ---- start ----

void MacOSVPNController::beginStart(const platform::EncodableValue& arguments, const Completion& end) {
    const std::optional<StartArguments> parsed = StartArguments::parse(arguments);
    if (!parsed)
        return end(hostError(vpn_text::missingConfiguration));
    if (auto unsigned_ = checkSigning())
        return end(unsigned_);
    const Completion afterActivation = thenOr(end, [this, parsed = *parsed, end] {
        loadConfigurations(thenOr(end, [this, parsed, end] { startProper(parsed, end); }));
    });
    if (settings_.appExtension)
        afterActivation(std::nullopt);
    else
        activation_.activate(afterActivation);
}

std::optional<TunnelConfiguration> MacOSVPNController::filledForStart(const StartArguments& arguments) const {
    TunnelConfiguration filled = *manager_;
    const platform::EncodableMap earlier =
        filled.protocol && filled.protocol->providerConfiguration ? *filled.protocol->providerConfiguration
                                                                  : platform::EncodableMap();
    QString secret;
    if (const platform::EncodableValue& kept = earlier.value(u"secret"); kept.isString()) {
        secret = kept.toString();
    } else {
        const auto bytes = platform_.random.bytes(kSecretBytes);
        if (!bytes)
            return std::nullopt;
        secret = QString::fromLatin1(bytes->toBase64());
    }
    std::int64_t port = 0;
    if (const platform::EncodableValue& kept = earlier.value(u"port"); kept.isInt()) {
        port = kept.toInt64();
    } else {
        const auto drawn = platform_.random.uniform(kPortRange);
        if (!drawn)
            return std::nullopt;
        port = kPortBase + *drawn;
    }
    platform::EncodableMap resources;
    for (const auto& [name, bytes] : arguments.resources)
        resources.insert(name, bytes);
    platform::EncodableMap provider{{QStringLiteral("configContent"), arguments.configContent},
                                    {QStringLiteral("settingsJSON"), arguments.settingsJson},
                                    {QStringLiteral("configName"), arguments.configName},
                                    {QStringLiteral("disableMemoryLimit"), arguments.disableMemoryLimit},
                                    {QStringLiteral("proxyOnly"), arguments.proxyOnly},
                                    {QStringLiteral("port"), port},
                                    {QStringLiteral("secret"), secret},
                                    {QStringLiteral("resources"), std::move(resources)}};
    filled.protocol = TunnelProviderProtocol{settings_.extensionIdentifier, QStringLiteral("Korvane"), false,
                                             std::move(provider)};
    filled.localizedDescription = QStringLiteral("Korvane VPN");
    filled.enabled = true;
    filled.onDemandRules = {OnDemandRule{QStringLiteral("connect"), 0}};
    filled.onDemandEnabled = true;
    return filled;
}

void MacOSVPNController::startProper(const StartArguments& arguments, Completion completion) {
    if (cancelRequested_)
        return completion(hostError(vpn_text::cancelled));
    if (!manager_)
        manager_ = TunnelConfiguration{QUuid::createUuid().toString(QUuid::WithoutBraces), {}, {}, false, {}, false};
    observeConnection();
    if (isActive(connection_->status()))
        return completion(hostError(vpn_text::disconnectFirst));
    std::optional<TunnelConfiguration> filled = filledForStart(arguments);
    if (!filled)
        return completion(hostError(vpn_text::noCredentials));
    saveAndReload(std::move(*filled), thenOr(completion, [this, completion] {
                      waitForConnection(true, completion);
                      if (cancelRequested_)
                          return finishConnection(hostError(vpn_text::cancelled));
                      launchTunnel();
                  }));
}

void MacOSVPNController::launchTunnel() {
    if (!connection_ || !connection_->isPacketTunnelSession()) {
        finishConnection(hostError(vpn_text::noSession));
    } else if (!isActive(connection_->status())) {
        if (auto error = connection_->startTunnel())
            finishConnection(error);
    }
    connectionChanged();
}

// ---- stop and reset ----

void MacOSVPNController::stopProper(Completion completion) {
    if (!manager_)
        return completion(std::nullopt);
    turnOnDemandOff(thenOr(completion, [this, completion] { stopAndWait(completion); }));
}

void MacOSVPNController::stopAndWait(Completion completion) {
    const TunnelStatus now = connection_ ? connection_->status() : TunnelStatus::invalid;
    if (now == TunnelStatus::disconnected || now == TunnelStatus::invalid)
        return completion(std::nullopt);
    waitForConnection(false, std::move(completion));
    connection_->stopTunnel();
    connectionChanged();
}

void MacOSVPNController::resetProper(Completion completion) {
    if (!manager_)
        return completion(std::nullopt);
    turnOnDemandOff(thenOr(completion, [this, completion] {
        stopAndWait(thenOr(completion, [this, completion] { removeConfiguration(completion); }));
    }));
}

void MacOSVPNController::removeConfiguration(Completion completion) {
    if (!manager_)
        return completion(std::nullopt);
    QPointer<MacOSVPNController> self(this);
    platform_.store.remove(manager_->id, [self, completion](std::optional<VpnError> error) {
        if (!self)
            return;
        if (!error) {
            self->manager_.reset();
            self->observeConnection();
        }
        completion(error);
    });
}

// ---- waiting for a status ----

void MacOSVPNController::waitForConnection(bool connected, Completion completion) {
    operationId_ = QUuid::createUuid();
    waitingForConnection_ = connected;
    sawConnecting_ = false;
    pendingConnection_ = std::move(completion);
    QTimer::singleShot(platform_.connectionWait, this, [this, id = operationId_] {
        if (operationId_ != id || !pendingConnection_)
            return;
        if (waitingForConnection_ && connection_)
            connection_->stopTunnel();
        finishConnection(hostError(waitingForConnection_ ? vpn_text::startTimedOut : vpn_text::stopTimedOut));
    });
}

void MacOSVPNController::succeedWait() {
    Completion completion = std::exchange(pendingConnection_, nullptr);
    operationId_ = QUuid::createUuid();
    completion(std::nullopt);
}

void MacOSVPNController::connectionChanged() {
    sendState();
    if (!pendingConnection_ || !manager_ || !connection_)
        return;
    const TunnelStatus now = connection_->status();
    if (now == TunnelStatus::connecting || now == TunnelStatus::reasserting)
        sawConnecting_ = true;
    if (!waitingForConnection_) {
        if (now == TunnelStatus::disconnected || now == TunnelStatus::invalid)
            succeedWait();
        return;
    }
    if (now == TunnelStatus::connected) {
        succeedWait();
    } else if (now == TunnelStatus::invalid) {
        finishConnection(hostError(vpn_text::rejected));
    } else if (now == TunnelStatus::disconnected && sawConnecting_) {
        QPointer<MacOSVPNController> self(this);
        connection_->fetchLastDisconnectError([self, id = operationId_](std::optional<VpnError> error) {
            if (self && self->operationId_ == id)
                self->finishConnection(error ? *error : hostError(vpn_text::failedToStart));
        });
    }
}

void MacOSVPNController::finishConnection(std::optional<VpnError> error) {
    if (!pendingConnection_)
        return;
    Completion completion = std::exchange(pendingConnection_, nullptr);
    operationId_ = QUuid::createUuid();
    if (error && waitingForConnection_ && manager_) {
        // A start that failed or was cancelled: on-demand must not bring the tunnel back.
        QPointer<MacOSVPNController> self(this);
        turnOnDemandOff([self, completion, error](std::optional<VpnError>) {
            if (!self)
                return;
            if (self->connection_)
                self->connection_->stopTunnel();
            completion(error);
        });
        return;
    }
    completion(std::move(error));
}

} // namespace host
