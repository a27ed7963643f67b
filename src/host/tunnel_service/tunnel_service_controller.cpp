#include "tunnel_service/tunnel_service_controller.h"

#include "platform/serial_queue.h"
#include "vpn/vpn_channel.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcTunnelService, "host.tunnel-service")

namespace host {

struct TunnelServiceController::Backend {
    explicit Backend(const TunnelServiceSetup& setup)
        : commands(setup.executable, setup.endpoint, setup.commandLimits)
        , installer(commands, setup.installScript, setup.installPath, setup.installLimits) {}

    TunnelCommands commands;
    ServiceInstaller installer;
};

namespace {

platform::MethodError serviceError(const QString& message) {
    return {QString::fromLatin1(kVpnChannelError), message, {}};
}

bool engineStopped(const platform::EncodableValue& arguments) {
    return arguments.isMap() && !arguments.toMap().isEmpty() && arguments.toMap().value(u"engineStopped").isBool() &&
           arguments.toMap().value(u"engineStopped").toBool();
}

} // namespace

TunnelServiceController::TunnelServiceController(TunnelServiceSetup setup, QObject* parent)
    : QObject(parent)
    , available_(!setup.installScript.isEmpty() && QFileInfo(setup.installScript).isFile())
    , backend_(std::make_shared<Backend>(setup))
    , queue_(std::make_unique<SerialQueue>(QStringLiteral("app.korvane.tunnel-service")))
    , prober_(std::make_unique<SerialQueue>(QStringLiteral("app.korvane.tunnel-probe"))) {
    backend_->installer.onProbed = [this](const ServiceProbe& probe) {
        onGuiThread([this, probe] { takeProbe(probe, false); });
    };
    refreshProbe();
}

TunnelServiceController::~TunnelServiceController() {
    // Nothing may post to this object once it is gone: end the children and join both workers first.
    backend_->commands.terminateActive();
    backend_->installer.abort();
    queue_.reset();
    prober_.reset();
}

void TunnelServiceController::onGuiThread(std::function<void()> work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void TunnelServiceController::handle(const platform::MethodCall& call, platform::MethodResultReply reply) {
    const QString& method = call.method;
    if (method == u"installTunnelService") {
        if (!available_)
            reply.error(serviceError(QString::fromLatin1(service_text::missingFromBuild)));
        else
            installService(std::move(reply));
    } else if (method == u"initialize" || method == u"status") {
        reply.success(state());
    } else if (method == u"start") {
        if (!available_)
            reply.error(serviceError(QString::fromLatin1(service_text::missingFromBuild)));
        else if (!call.arguments.isMap())
            reply.error(serviceError(QString::fromLatin1(service_text::missingConfiguration)));
        else
            start(call.arguments, std::move(reply));
    } else if (method == u"stop" || method == u"reset") {
        stop(call, std::move(reply));
    } else {
        reply.notImplemented();
    }
}

platform::EncodableMap TunnelServiceController::state() {
    refreshProbe();
    platform::EncodableMap map{
        {QStringLiteral("available"), available_},
        {QStringLiteral("tunnelService"), available_},
        {QStringLiteral("serviceReady"), probe_.ready},
        {QStringLiteral("status"), disconnecting_ ? QStringLiteral("disconnecting")
                                   : connected_   ? QStringLiteral("connected")
                                                  : QStringLiteral("disconnected")},
        {QStringLiteral("activation"), QStringLiteral("idle")},
        {QStringLiteral("port"), static_cast<int>(backend_->commands.endpoint().port)},
    };
    // The secret is only offered while the port belongs to the service: anyone else listening there would get it.
    if (probe_.secret && probe_.listener == PortListener::trusted)
        map.insert(QStringLiteral("secret"), *probe_.secret);
    if (lastMessage_)
        map.insert(QStringLiteral("message"), *lastMessage_);
    return map;
}

void TunnelServiceController::installService(platform::MethodResultReply reply) {
    queue_->post([this, backend = backend_, reply = std::move(reply)] {
        std::optional<QString> error = backend->installer.ensureInstalledSync();
        onGuiThread([reply, error = std::move(error)] {
            if (error)
                reply.error(serviceError(*error));
            else
                reply.success();
        });
    });
}

void TunnelServiceController::start(const platform::EncodableValue& arguments, platform::MethodResultReply reply) {
    queue_->post([this, backend = backend_, arguments, reply = std::move(reply)] {
        std::optional<QString> error = backend->installer.ensureInstalledSync();
        if (!error) {
            // The installation check comes first, so a start with unusable arguments can still install.
            if (const auto parsed = StartArguments::parse(arguments))
                error = backend->commands.connect(*parsed);
            else
                error = QString::fromLatin1(tunnel_text::incomplete);
        }
        onGuiThread([this, reply, error = std::move(error)] {
            if (error) {
                connected_ = false;
                lastMessage_ = *error;
                reply.error(serviceError(*error));
                return;
            }
            connected_ = true;
            disconnecting_ = false;
            lastMessage_.reset();
            changed();
            reply.success(state());
        });
    });
}

void TunnelServiceController::stop(const platform::MethodCall& call, platform::MethodResultReply reply) {
    const bool isReset = call.method == u"reset";
    connected_ = false;
    disconnecting_ = true;
    lastMessage_.reset();
    changed();
    if (!isReset && engineStopped(call.arguments)) {
        qCInfo(lcTunnelService) << "korvane tunnel-service: stop skipped child (engine already stopped via gRPC)";
        disconnecting_ = false;
        changed();
        reply.success(state());
        return;
    }
    backend_->commands.terminateActive(); // a connect in flight ends now, so the disconnect follows at once
    QElapsedTimer since;
    since.start();
    queue_->post([this, backend = backend_, since, isReset, reply = std::move(reply)] {
        std::optional<QString> error = backend->commands.runTunnelCommand({QStringLiteral("disconnect")});
        qCInfo(lcTunnelService).noquote()
            << QString::asprintf("korvane tunnel-service: stop child finished in %.2fs error=%s",
                                 static_cast<double>(since.elapsed()) / 1000.0,
                                 error ? qUtf8Printable(*error) : "nil");
        onGuiThread([this, isReset, reply, error = std::move(error)] {
            connected_ = false;
            disconnecting_ = false;
            lastMessage_ = error;
            changed();
            if (isReset && error)
                reply.error(serviceError(*error));
            else
                reply.success(state());
        });
    });
}

void TunnelServiceController::refreshProbe() {
    if (probing_) {
        probeAgain_ = true;
        return;
    }
    probing_ = true;
    prober_->post([this, backend = backend_] {
        const ServiceProbe probe = backend->commands.probe();
        onGuiThread([this, probe] {
            probing_ = false;
            takeProbe(probe, true);
            if (probeAgain_) {
                probeAgain_ = false;
                refreshProbe();
            }
        });
    });
}

void TunnelServiceController::takeProbe(const ServiceProbe& probe, bool announce) {
    const bool differs = probe.ready != probe_.ready || probe.secret != probe_.secret ||
                         probe.listener != probe_.listener;
    probe_ = probe;
    if (differs && announce)
        changed();
}

void TunnelServiceController::changed() {
    if (onStateChanged)
        onStateChanged();
}

} // namespace host
