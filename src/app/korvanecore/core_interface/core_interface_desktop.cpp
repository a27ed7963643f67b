/*
 * Runs the desktop core either as a separate process or inside a loaded library, and connects to
 * it over a loopback channel with mutual TLS. Both setup paths obtain a client identity, start the
 * core if needed, build credentials_ from the identity and the core's certificate, and end in
 * connectChannel(), which tests the link and then installs the clients. A process that dies
 * unexpectedly goes from onProcessExited() to restartProcess(), which reuses the stored start
 * action and identity. Coroutines here can outlive the object, so they check a QPointer after
 * waiting.
 */
#include "korvanecore/core_interface/core_interface_desktop.h"

#include "async/delay.h"
#include "korvanecore/core_interface/error_description.h"
#include "korvanecore/core_interface/hello_client.h"
#include "korvanecore/core_interface/loopback_channel.h"
#include "korvanecore/core_interface/mtls_channel_cred.h"
#include "korvanecore/core_interface/worker_task.h"

#include <QDir>
#include <QPointer>
#include <QRandomGenerator>
#include <grpcpp/security/credentials.h>
#include <stdexcept>

namespace {

const QString kCertificateMarker = QStringLiteral("BEGIN CERTIFICATE");
// Passed to the core in both setup paths; the mode argument of setup() is ignored.
constexpr int kMode = 1;

} // namespace

// port_ is the port asked for and servedPort_ the one in use; they differ once a process reports
// another port. The insecure credentials are a starting value that both setup paths replace before
// they connect.
CoreInterfaceDesktop::CoreInterfaceDesktop(platform::Clock& clock, CoreLocations locations, CoreLaunchLimits limits,
                                           quint16 port, QObject* parent)
    : CoreInterface(parent)
    , clock_(clock)
    , locations_(std::move(locations))
    , limits_(limits)
    , port_(port)
    , servedPort_(port)
    , credentials_(grpc::InsecureChannelCredentials()) {}

CoreInterfaceDesktop::~CoreInterfaceDesktop() = default;

// metaObject() is virtual, so log lines carry the name of the actual subclass.
Logger CoreInterfaceDesktop::log() const {
    return infraLogger(QString::fromLatin1(metaObject()->className()));
}

// The bound 62 is the length of the alphabet (26 + 26 + 10), giving indexes 0 to 61. Change the
// two together, or at() would run past the end or leave characters unused.
QString CoreInterfaceDesktop::generateRandomPassword() {
    static const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString password;
    password.reserve(100);
    for (int i = 0; i < 100; ++i)
        password += alphabet.at(static_cast<qsizetype>(QRandomGenerator::system()->bounded(62)));
    return password;
}

// Made on first use and then kept, so repeated setups and restarts pass the same value to the
// core.
const QString& CoreInterfaceDesktop::secret() {
    if (secret_.isEmpty())
        secret_ = generateRandomPassword();
    return secret_;
}

void CoreInterfaceDesktop::onCoreProcessRestarted() {}

platform::Stream<platform::Unit> CoreInterfaceDesktop::coreCrashes() {
    // The stream may be listened to after this object is gone, hence the QPointer and the empty
    // subscription. Cancelling a subscription disconnects that listener alone.
    return platform::Stream<platform::Unit>([self = QPointer(this)](platform::Observer<platform::Unit> observer) {
        if (!self)
            return platform::Subscription();
        auto connection = QObject::connect(self, &CoreInterfaceDesktop::coreCrashed, self, [observer] {
            if (observer.onData)
                observer.onData(platform::unit);
        });
        return platform::Subscription([connection] { QObject::disconnect(connection); });
    });
}

QCoro::Task<QString> CoreInterfaceDesktop::setup(AppDirectoriesEntity directories, bool debug, int /*mode*/) {
    GrpcCaller::assertOwnerThread();
    if (locations_.executable)
        co_return co_await setupProcess(std::move(directories), debug, *locations_.executable);
    co_return co_await setupLibrary(std::move(directories), debug);
}

// Expected failures come back as text for the user and are not thrown. Calling it again while a
// process runs keeps that process, but refreshes the identity, the restart action and the channel.
QCoro::Task<QString> CoreInterfaceDesktop::setupProcess(AppDirectoriesEntity directories, bool debug,
                                                        QString executable) {
    QPointer self(this);
    std::optional<GrpcClientIdentity> identity;
    try {
        QString folder = QDir(directories.baseDir).filePath(QStringLiteral("grpc"));
        identity = co_await GrpcClientIdentity::loadOrCreate(std::move(folder));
    } catch (...) {
        const auto error = platform::Error::current();
        if (self)
            log().error(QStringLiteral("mTLS identity failed"), error);
        co_return QStringLiteral("mTLS setup failed: ") % describeError(error.exception);
    }
    if (!self)
        co_return QString();
    // Kept for restartProcess(), which may have to build new credentials without a setup.
    processIdentity_ = identity;

    // Asks for port_ even if an earlier process ended up on another port; adoptProcess() records
    // what was really served.
    CoreProcessOptions options{directories.baseDir,
                               directories.workingDir,
                               directories.tempDir,
                               executable,
                               QStringLiteral("127.0.0.1:") % QString::number(port_),
                               kMode,
                               debug,
                               secret()};
    // Stored even when a process is already running, so a later restart uses the options of the
    // latest setup. They are captured by value because this frame will be gone by then.
    restartAction_ = [this, options] { return startProcess(options); };

    // Empty before the first start, after an unexpected exit and after shutdown().
    if (!currentProcess_) {
        try {
            auto process = co_await restartAction_();
            if (!self)
                co_return QString();
            adoptProcess(std::move(process));
        } catch (const CoreStartAbandoned&) {
            co_return QStringLiteral("The core start was given up.");
        } catch (...) {
            const auto error = platform::Error::current();
            if (self)
                log().error(QStringLiteral("core process failed to start"), error);
            co_return QStringLiteral("The core failed to start: ") % describeError(error.exception);
        }
    }
    try {
        // currentProcess_ is set here: it was running before, or has just been adopted.
        useProcessCredentials(*currentProcess_, *identity);
    } catch (...) {
        const auto error = platform::Error::current();
        log().error(QStringLiteral("mTLS credentials failed"), error);
        co_return QStringLiteral("mTLS setup failed: ") % describeError(error.exception);
    }
    co_return co_await connectChannel();
}

// Throws if the process gave no PEM certificate, and leaves credentials_ as they were. The channel
// is not touched, so connectChannel() must follow for new credentials to take effect.
void CoreInterfaceDesktop::useProcessCredentials(const CoreProcess& process, const GrpcClientIdentity& identity) {
    if (!process.serverCertificatePem().contains(kCertificateMarker))
        throw std::runtime_error("empty gRPC server certificate");
    credentials_ = MTLSChannelCredentials::fromPem(identity.certificatePem, identity.privateKeyPem,
                                                   process.serverCertificatePem().toUtf8())
                       .credentials();
}

QCoro::Task<std::shared_ptr<CoreProcess>> CoreInterfaceDesktop::startProcess(CoreProcessOptions options) {
    // One process per start: a taken port no longer fails (the core moves to a free one), and a start that fails
    // for another reason fails again at once, so trying again only piles up processes. The reason goes back.
    co_return co_await CoreProcess::start(std::move(options), clock_, limits_, starts_);
}

// Gives up starts through the object that startProcess() hands to CoreProcess::start. A running
// process is left to shutdown().
QCoro::Task<void> CoreInterfaceDesktop::dispose() {
    starts_->abandon();
    co_return;
}

void CoreInterfaceDesktop::adoptProcess(std::shared_ptr<CoreProcess> process) {
    currentProcess_ = process;
    // Port 0 means that the process reported none, so the requested port is assumed: asked for
    // 5000, a report of 5001 gives 5001 and a report of 0 gives 5000.
    servedPort_ = process->port() != 0 ? process->port() : port_;
    needsSetup_ = false;
    // Captured weakly: the connection lives in the process object, so a shared_ptr in it would
    // keep the process alive for ever.
    connect(process.get(), &CoreProcess::exited, this, [this, weak = std::weak_ptr(process)] {
        if (const auto exited = weak.lock())
            onProcessExited(exited);
    });
}

void CoreInterfaceDesktop::onProcessExited(const std::shared_ptr<CoreProcess>& process) {
    // Ignores a process that is no longer the current one, such as one taken out by shutdown(),
    // and one that is being stopped on purpose.
    if (process != currentProcess_ || process->stopping())
        return;
    // Must be cleared before the restart, because restartProcess() takes a process found here for
    // the result of a new setup and stops its own.
    currentProcess_.reset();
    const auto reason = process->crashReason();
    const QString code = QString::number(process->exitCode());
    log().severe(QStringLiteral("core process exited unexpectedly (") % code % u')' %
                 (reason ? QStringLiteral(": ") % *reason : QString()));
    // Exit code 2 with the reason "panic" reads "The core stopped unexpectedly (exit code 2):
    // panic."; without a reason it ends "(exit code 2)."
    onCoreProcessExited(QStringLiteral("The core stopped unexpectedly (exit code ") % code %
                        (reason ? QStringLiteral("): ") % *reason : QStringLiteral(")")) % u'.');
    restartProcess(process->serverCertificatePem()); // runs on by itself
}

// Works without a caller to report to, so failures are logged and needsSetup_ is set where no core
// could be started. The certificate of the dead process is passed in because currentProcess_ has
// already been cleared.
QCoro::Task<void> CoreInterfaceDesktop::restartProcess(QString crashedCertificate) {
    if (!restartAction_)
        co_return;
    QPointer self(this);
    const QDateTime now = clock_.now();
    // A sliding window: older attempts are forgotten first. With a limit of 3, a fourth crash
    // inside the window is not answered, but is again once the oldest attempt has aged out.
    restarts_.removeIf([&](const QDateTime& at) { return at.msecsTo(now) > limits_.restartWindow.count(); });
    if (restarts_.size() >= limits_.restartsPerWindow) {
        log().severe(QStringLiteral("the core keeps crashing; not starting it again until the next setup"));
        needsSetup_ = true;
        co_return;
    }
    // Counted before the attempt, so a start that fails uses up the allowance as well.
    restarts_.append(now);
    co_await platform::delay(clock_, limits_.restartDelay);
    // shutdown() clears restartAction_, which is how a restart waiting here learns that it is no
    // longer wanted.
    if (!self || !restartAction_)
        co_return; // shut down meanwhile
    std::shared_ptr<CoreProcess> process;
    try {
        process = co_await restartAction_();
    } catch (const CoreStartAbandoned&) {
        co_return;
    } catch (...) {
        if (self) {
            log().error(QStringLiteral("core process failed to restart"), platform::Error::current());
            needsSetup_ = true;
        }
        co_return;
    }
    if (!self)
        co_return;
    // Both conditions can change during the start. The new process has not been adopted, so it
    // must be stopped here or it would run on beside the current one.
    if (!restartAction_ || currentProcess_) {
        co_await process->stop(limits_.stopGrace, clock_, limits_.afterKill); // shut down, or set up anew meanwhile
        co_return;
    }
    // Read before adoptProcess() overwrites it.
    const quint16 crashedPort = servedPort_;
    adoptProcess(process);
    if ((process->serverCertificatePem() != crashedCertificate || servedPort_ != crashedPort) && processIdentity_) {
        // The channel pins the crashed core's certificate and port: follow the new ones, or every call would fail.
        log().warning(QStringLiteral("the restarted core has another certificate or port; connecting with it"));
        try {
            useProcessCredentials(*process, *processIdentity_);
            // A failed connection is returned as text, while unusable credentials are thrown by
            // the line before; hence the two ways of logging.
            const QString connected = co_await connectChannel();
            if (!self)
                co_return;
            if (!connected.isEmpty())
                log().severe(QStringLiteral("cannot reach the restarted core: ") % connected);
        } catch (...) {
            log().error(QStringLiteral("mTLS credentials failed"), platform::Error::current());
        }
    }
    log().info(QStringLiteral("core process restarted"));
    // The hook runs before the signal, and both come after the replacement was adopted: listeners
    // of coreCrashes() hear of a crash when the new process is there, not when the old one dies.
    onCoreProcessRestarted();
    Q_EMIT coreCrashed();
}

// Tests the link with a hello call on a channel of its own and installs clients only if that
// succeeds. On failure the previous channel and clients stay in place and the error text is
// returned.
QCoro::Task<QString> CoreInterfaceDesktop::connectChannel() {
    QPointer self(this);
    {
        HelloClient hello(makeLoopbackChannel(LoopbackChannelKind::MutualTls, servedPort_, credentials_), clock_);
        hello::HelloRequest request;
        request.set_name("test");
        try {
            const auto reply = co_await hello.sayHello(request, CallLimit::deadline(limits_.hello));
            if (self)
                log().info(QString::fromStdString(reply.ShortDebugString()));
        } catch (...) {
            const auto error = platform::Error::current();
            if (self)
                log().error(QStringLiteral("gRPC hello failed"), error);
            co_return QStringLiteral("gRPC hello failed: ") % describeError(error.exception);
        }
    } // the hello channel closes here
    if (!self)
        co_return QString();
    auto working = makeLoopbackChannel(LoopbackChannelKind::MutualTls, servedPort_, credentials_);
    auto previous = std::exchange(channel_, working);
    // Must be worked out before setFgClient(): afterwards the two clients differ,
    // isSingleChannel() would be false and the background role would stay on the old channel. On a
    // first setup there is no background client, so it follows; a separate background core is left
    // alone.
    const bool backgroundFollows = !isInitialized() || isSingleChannel();
    auto client = std::make_shared<CoreClient>(working, clock_);
    setFgClient(client);
    if (backgroundFollows)
        setBgClient(client);
    // Drops this object's hold on the old channel after the clients were replaced. Anyone still
    // holding the old CoreClient keeps the channel open through it.
    previous.reset();
    co_return QString();
}

// Loading the library, starting its core and making the identity are each remembered once done, so
// a repeated setup goes on from the step that failed. A load or worker error is thrown; a refusal
// by the library and certificate trouble come back as text.
QCoro::Task<QString> CoreInterfaceDesktop::setupLibrary(AppDirectoriesEntity directories, bool debug) {
    QPointer self(this);
    const Logger ffi = infraLogger(QStringLiteral("KorvaneCoreFFI"));
    if (!library_) {
        library_ = std::make_unique<KorvaneCoreNativeLibrary>(locations_.library); // a loader error fails setup
        ffi.debug(QStringLiteral("korvane-core native libs path: \"") % locations_.library % u'"');
    }
    log().debug(QStringLiteral("korvane-core loaded (") % QString::number(library_->handle()) % u')');

    // The client identity is made on a worker of its own while the library starts its core: the two meet only
    // at the channel, and each takes a good part of a second on a cold start. The identity's task is awaited on
    // every path before this frame can end.
    std::optional<QCoro::Task<GrpcClientIdentity>> making;
    if (!libraryIdentity_)
        making.emplace(GrpcClientIdentity::generateOnWorker());
    QString refusedSetup;
    // Held back and not thrown at once, so that the identity task is still awaited below.
    std::exception_ptr setupError;
    if (!libraryStarted_) {
        // Named before the co_await: g++ 12 destroys a temporary with captures inside a co_await expression twice.
        auto work = [path = locations_.library, directories, debug,
                     listen = QString(QStringLiteral("127.0.0.1:") % QString::number(port_)), key = secret()] {
            // Opens the library by path on the worker and uses only captured copies, so the work
            // does not touch this object, which may be destroyed meanwhile. secret() is called
            // while capturing, on the owner thread, because it can write secret_.
            KorvaneCoreNativeLibrary library(path);
            return library.setup(directories.baseDir, directories.workingDir, directories.tempDir, kMode, listen, key,
                                 debug);
        };
        try {
            auto starting = runOnWorker(std::move(work), limits_.workerLimit);
            refusedSetup = co_await starting;
        } catch (...) {
            setupError = std::current_exception();
        }
    }
    std::optional<GrpcClientIdentity> made;
    std::exception_ptr identityError;
    if (making) {
        try {
            // Awaited even when the library's start has failed, which keeps the promise made
            // above.
            made.emplace(co_await *making);
        } catch (...) {
            identityError = std::current_exception();
        }
    }
    // The start error comes first; an identity error waits for the credentials step, where it is
    // turned into text.
    if (setupError)
        std::rethrow_exception(setupError);
    if (!self)
        co_return QString();
    // Stored before the refusal is looked at, so the next setup need not make another identity.
    if (made)
        libraryIdentity_ = std::move(made);
    if (!libraryStarted_) {
        // A non-empty text is the library's refusal. libraryStarted_ stays false, so the next
        // setup tries the start again.
        if (!refusedSetup.isEmpty())
            co_return refusedSetup;
        libraryStarted_ = true;
    }

    try {
        if (identityError)
            std::rethrow_exception(identityError);
        // Can be asked for only now, with the library's core started.
        const QString serverPem = library_->getServerPublicKey();
        if (serverPem.isEmpty() || !serverPem.contains(kCertificateMarker))
            throw std::runtime_error("empty gRPC server certificate");
        auto credentials = MTLSChannelCredentials::fromPem(libraryIdentity_->certificatePem,
                                                           libraryIdentity_->privateKeyPem, serverPem.toUtf8());
        // The core must know the client certificate before the hello call uses it. credentials_ is
        // assigned last, so a refusal leaves the earlier credentials in place.
        const QString refused = library_->addGrpcClientPublicKey(libraryIdentity_->certificatePem);
        if (!refused.isEmpty())
            throw std::runtime_error("AddGrpcClientPublicKey: " + refused.toStdString());
        credentials_ = credentials.credentials();
    } catch (...) {
        const auto error = platform::Error::current();
        if (self)
            log().error(QStringLiteral("mTLS credentials failed"), error);
        co_return QStringLiteral("mTLS setup failed: ") % describeError(error.exception);
    }
    co_return co_await connectChannel();
}

// Does nothing here; shutdown() awaits it before it stops the process.
QCoro::Task<void> CoreInterfaceDesktop::stopEngine() {
    co_return;
}

QCoro::Task<void> CoreInterfaceDesktop::shutdown() {
    // Both members are cleared before the first wait. The exit that follows is then not taken for
    // a crash, and a pending restart finds no action and gives up. The local copy keeps the
    // process alive until it has stopped.
    auto process = std::exchange(currentProcess_, {});
    restartAction_ = {};
    co_await stopEngine();
    if (process)
        co_await process->stop(limits_.stopGrace, clock_, limits_.afterKill);
}
