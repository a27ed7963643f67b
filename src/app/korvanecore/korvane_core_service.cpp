/*
 * Drives the core through a CoreInterface and turns its replies and streams into results, log
 * entries and one published status. Operations are mostly returned as tasks: callables that do
 * their work when invoked and awaited. The status merges two sources, the platform's managed
 * status and the core's own info stream, which is followed only while the platform says started.
 * Long-lived subscriptions, apart from that follower, sit in one map under string keys. Coroutines
 * that use the service after a wait test a QPointer first, because it may have been destroyed
 * meanwhile.
 */
#include "korvanecore/korvane_core_service.h"

#include "async/detached.h"
#include "async/exception_handler.h"
#include "async/start_with.h"
#include "async/wait_at_most.h"
#include "core/directories/app_directories.h"
#include "core/model/error_text.h"
#include "core/model/grpc_call_error.h"
#include "features/settings/data/config_options.h"
#include "korvanecore/core_interface/core_call_limits.h"
#include "korvanecore/core_restart_signal.h"
#include "korvanecore/grpc_errors.h"
#include "korvanecore/mapped_stream.h"

#include <QPointer>
#include <QStringBuilder>
#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;
using platform::Error;
using platform::Result;
using platform::Unit;
using platform::unit;

namespace {

// The time-out text below and the warning in stop() both spell out these 12 seconds, so the three
// must change together.
constexpr auto kStopWait = 12s;
constexpr char stopTimedOutText[] = "The core did not stop within 12 s and may still be running.";
constexpr auto kFollowRetry = 1s;

const QString kManagedClients = QStringLiteral("managedClients");
const QString kManagedStatus = QStringLiteral("managedStatus");

// "bg" gives "bgLogListener". The prefix comes first because stopListening matches by prefix, so
// stopping "bg" also ends this listener.
QString logListenerKey(const QString& prefix) {
    return prefix % QStringLiteral("LogListener");
}

// The core has no level of its own for panic here, so it shares FATAL. The return after the switch
// covers a value outside the enumeration.
kcore::LogLevel coreLogLevelFor(LogLevel level) {
    switch (level) {
    case LogLevel::trace:
        return kcore::TRACE;
    case LogLevel::debug:
        return kcore::DEBUG;
    case LogLevel::info:
        return kcore::INFO;
    case LogLevel::warn:
        return kcore::WARNING;
    case LogLevel::error:
        return kcore::ERROR;
    case LogLevel::fatal:
    case LogLevel::panic:
        return kcore::FATAL;
    }
    return kcore::INFO;
}

CoreLogType coreLogTypeOf(kcore::LogType type) {
    switch (type) {
    case kcore::SERVICE:
        return CoreLogType::service;
    case kcore::CONFIG:
        return CoreLogType::config;
    default:
        return CoreLogType::core;
    }
}

// The text of a reply the core refused: its message, which is shown to the user. The generic FAILED says nothing
// the message does not ("Invalid configuration · FAILED The subscription is too large"), so only another code
// (AUTH_NEED) or a refusal without a message names the code.
template <typename Code> QString refusal(Code code, const std::string& name, const std::string& message) {
    if (message.empty())
        return QString::fromStdString(name);
    if (code == kcommon::FAILED)
        return QString::fromStdString(message);
    return QString::fromStdString(name) % u' ' % QString::fromStdString(message);
}

QString responseFailure(const kcommon::Response& response) {
    return refusal(response.code(), kcommon::ResponseCode_Name(response.code()), response.message());
}

QString parseFailure(const kcore::ParseResponse& response) {
    return refusal(response.response_code(), kcommon::ResponseCode_Name(response.response_code()),
                   response.message());
}

kcore::StartRequest startRequest(const QString& path, const QString& name, bool disableMemoryLimit) {
    kcore::StartRequest request;
    request.set_config_path(path.toStdString());
    request.set_config_name(name.toStdString());
    request.set_disable_memory_limit(disableMemoryLimit);
    return request;
}

QString textOf(const Error& error) {
    return errorText(error.exception);
}

} // namespace

KorvaneCoreService::KorvaneCoreService(platform::Ref ref, std::unique_ptr<CoreInterface> coreInterface,
                                       platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , InfraLogger(QStringLiteral("KorvaneCoreService"))
    , ref_(std::move(ref))
    , coreInterface_(std::move(coreInterface))
    , clock_(clock) {}

KorvaneCoreService::~KorvaneCoreService() {
    followRetry_.reset();
    // Cancelling may call back into the map; take it first.
    auto subscriptions = std::exchange(subscriptions_, {});
    // With subscriptions_ already empty, a callback that runs during this clear finds no entry and
    // leaves the map alone.
    subscriptions.clear();
    coreFollower_.reset();
}

// currentStatus_ is set before the stream is fed, so a listener that causes it to be read while
// handling the event meets the new value.
void KorvaneCoreService::publish(CoreStatus status) {
    currentStatus_ = status;
    status_.add(std::move(status));
}

// A failure here is only logged, so that a missed signal does not turn a successful start, reload
// or setup into a failed one.
void KorvaneCoreService::raiseRestartSignal() {
    try {
        ref_.notifier(coreRestartSignalProvider).restart();
    } catch (const std::exception& e) {
        loggy().warning(u"restart signal not raised: " % QString::fromUtf8(e.what()));
    }
}

// After a start, reload or restart bgClient() may be another client. Listening again replaces the
// old log subscription, and only then are the holders of other core streams told to subscribe
// again.
void KorvaneCoreService::followNewBackgroundCore() {
    listenLogs(QStringLiteral("bg"), coreInterface_->bgClient());
    raiseRestartSignal();
}

// init -----------------------------------------------------------------------------------------------------------

QCoro::Task<void> KorvaneCoreService::init() {
    QPointer self(this);
    loggy().debug(QStringLiteral("Korvane-core setup started"));
    // The task is kept in a local for the whole wait: a coroutine lambda reads its captures from
    // the callable itself, so a temporary one could be gone when the coroutine resumes.
    const auto run = setup();
    const auto result = co_await run();
    if (!self)
        co_return;
    if (!result) {
        loggy().severe(result.error());
        // Start-up's toast comes before any window can show it: the stopped status carries the reason, so home
        // shows a failure with its details instead of a plain "Off".
        publish(CoreStatus::stopped(CoreAlert::startFailed, result.error()));
        if (errorToast_)
            errorToast_(result.error());
        co_return;
    }
    loggy().info(QStringLiteral("Korvane-core setup done"));
    raiseRestartSignal();
}

// Runs at start-up and again from validateConfigByPath, so its steps bear repetition: the log
// listeners are replaced, while the client and status subscriptions are made only when their keys
// are absent. Exceptions thrown inside become error text through the handler passed last.
KorvaneCoreService::Task<Unit> KorvaneCoreService::setup() {
    return platform::ExceptionHandler::exceptionHandler(
        [this, self = QPointer(this)]() -> QCoro::Task<Result<Unit, QString>> {
            const auto directories = ref_.read(appDirectoriesProvider);
            if (!directories.hasValue())
                throw std::runtime_error("the app directories are not loaded");
            const LogLevel level = ref_.read(ConfigOptions::logLevel);
            const bool debug = level == LogLevel::trace || level == LogLevel::debug;
            const QString error = co_await coreInterface_->setup(directories.value(), debug, 1);
            // After the wait `this` may dangle; throwing leaves the coroutine without touching a
            // member.
            if (!self)
                throw std::runtime_error("the core service is gone");
            if (!error.isEmpty())
                co_return std::unexpected(error);
            listenLogs(QStringLiteral("fg"), coreInterface_->fgClient());
            if (!subscriptions_.contains(kManagedClients)) {
                subscriptions_[kManagedClients] = std::make_shared<platform::Subscription>(
                    coreInterface_->clientChanges().listen([self](const Unit&) {
                        if (!self)
                            return;
                        // bgClient() may throw while there is no background core. The signal below
                        // is still raised then, since the set of clients has changed either way.
                        try {
                            self->listenLogs(QStringLiteral("bg"), self->coreInterface_->bgClient());
                        } catch (const std::exception& e) {
                            self->loggy().warning(u"background log listener not started: " %
                                                  QString::fromUtf8(e.what()));
                        }
                        self->raiseRestartSignal();
                    }));
            }
            if (!coreInterface_->isSingleChannel())
                listenLogs(QStringLiteral("bg"), coreInterface_->bgClient());
            startListeningStatus(coreInterface_->bgClient());
            co_return unit;
        },
        [](const Error& error) { return textOf(error); });
}

// start, stop, reload --------------------------------------------------------------------------------------------

KorvaneCoreService::Task<Unit, ConnectionFailure> KorvaneCoreService::start(QString configPath, QString configName,
                                                                          bool disableMemoryLimit) {
    return [this, self = QPointer(this), configPath, configName,
            disableMemoryLimit]() -> QCoro::Task<Result<Unit, ConnectionFailure>> {
        std::optional<Error> failure;
        try {
            // Forgets the groups of the previous run, which watchActiveGroups would otherwise show
            // first to a new watcher.
            lastGroupList_ = {};
            publish(CoreStatus::starting());
            loggy().debug(QStringLiteral("starting"));
            co_await coreInterface_->startManaged(configPath, configName, disableMemoryLimit);
            // No started status is published here: the managed status and the core's info stream
            // report it when it is true.
            if (self)
                followNewBackgroundCore();
        } catch (...) {
            failure = Error::current();
        }
        if (!failure)
            co_return unit;
        // The caller gets the typed failure, while the published status is a plain stopped without
        // a reason.
        auto connectionFailure = ConnectionFailure::fromError(*failure);
        if (self)
            publish(CoreStatus::stopped());
        co_return std::unexpected(std::move(connectionFailure));
    };
}

KorvaneCoreService::Task<Unit> KorvaneCoreService::stop() {
    // Ends in one of three ways. A stop in time publishes stopped and succeeds; a stop that throws
    // also publishes stopped but returns the error text; a stop that times out returns an error
    // and publishes nothing.
    return [this, self = QPointer(this)]() -> QCoro::Task<Result<Unit, QString>> {
        std::optional<Error> failure;
        bool timedOut = false;
        try {
            loggy().debug(QStringLiteral("stopping"));
            const auto stopped = co_await platform::waitAtMost(coreInterface_->stop(false), kStopWait, clock_);
            timedOut = !stopped;
            if (self && timedOut)
                loggy().warning(QStringLiteral("managed core stop timed out after 12s"));
        } catch (...) {
            failure = Error::current();
        }
        // A stop that is still under way may leave the core running: saying "stopped" would hide that. The stop goes
        // on, and the core's own status says when it has ended.
        if (timedOut)
            co_return std::unexpected(QString::fromLatin1(stopTimedOutText));
        if (self)
            publish(CoreStatus::stopped());
        if (failure)
            co_return std::unexpected(textOf(*failure));
        co_return unit;
    };
}

KorvaneCoreService::Task<Unit> KorvaneCoreService::reload(QString configPath, QString configName,
                                                          bool disableMemoryLimit) {
    return [this, self = QPointer(this), configPath, configName,
            disableMemoryLimit]() -> QCoro::Task<Result<Unit, QString>> {
        loggy().debug(QStringLiteral("hot reloading"));
        // The answer has three states: true means the platform has reloaded, false leads straight
        // to a restart, and no value means the hot reload is tried directly on the background
        // client.
        const auto managed = co_await coreInterface_->reloadManaged(configPath, configName, disableMemoryLimit);
        if (!self)
            co_return unit;
        if (managed.value_or(false)) {
            followNewBackgroundCore();
            co_return unit;
        }
        if (!managed) {
            const auto client = coreInterface_->bgClient();
            // Unset means the core took the reload. A null string means the call itself failed,
            // which is logged in the handler; any other text is the core's refusal, logged further
            // down. Both of the set states lead to the restart.
            std::optional<QString> refused;
            try {
                const auto reply = co_await client->hotReload(startRequest(configPath, configName, disableMemoryLimit));
                if (reply.message_type() != kcore::EMPTY)
                    refused = QString::fromStdString(kcore::MessageType_Name(reply.message_type())) % u' ' %
                              QString::fromStdString(reply.message());
            } catch (const GrpcCallError& error) {
                if (self)
                    loggy().warning(u"hot reload failed, restarting: " % error.toString());
                refused = QString();
            }
            if (!self)
                co_return unit;
            if (!refused)
                co_return unit;
            if (!refused->isNull())
                loggy().info(u"hot reload not applied, restarting: " % *refused);
        }
        // Held in a local while awaited, for the same reason as in init: the coroutine reads its
        // captures from this callable.
        const auto again = restart(configPath, configName, disableMemoryLimit);
        co_return co_await again();
    };
}

KorvaneCoreService::Task<Unit> KorvaneCoreService::restart(QString configPath, QString configName,
                                                           bool disableMemoryLimit) {
    return [this, self = QPointer(this), configPath, configName,
            disableMemoryLimit]() -> QCoro::Task<Result<Unit, QString>> {
        std::optional<Error> failure;
        try {
            loggy().debug(QStringLiteral("restarting"));
            // Only when the platform does not restart the core itself, by answering false or
            // nothing, is it started afresh with the given configuration.
            const auto handled = co_await coreInterface_->restartManaged();
            if (!handled.value_or(false) && self)
                co_await coreInterface_->startManaged(configPath, configName, disableMemoryLimit);
            if (self)
                followNewBackgroundCore();
        } catch (...) {
            failure = Error::current();
        }
        if (!failure)
            co_return unit;
        const QString text = textOf(*failure);
        // Unlike start(), the failure text goes into the published status as well, so watchers see
        // the reason along with the caller.
        if (self)
            publish(CoreStatus::stopped(std::nullopt, text));
        co_return std::unexpected(text);
    };
}

KorvaneCoreService::Task<Unit> KorvaneCoreService::changeOptions(SingboxConfigOption options) {
    return [this, self = QPointer(this), options = std::move(options)]() -> QCoro::Task<Result<Unit, QString>> {
        loggy().debug(QStringLiteral("changing options"));
        try {
            co_await coreInterface_->setOptions(options);
        } catch (const GrpcCallError& error) {
            // UNAVAILABLE means there is no running background core to take the options, which
            // counts as success. Any other gRPC error leaves the task as an exception.
            if (error.code != kGrpcUnavailable)
                throw;
            if (self)
                loggy().debug(u"background core is not started yet! " % error.toString());
        }
        co_return unit;
    };
}

// Foreground calls -----------------------------------------------------------------------------------------------

KorvaneCoreService::Task<Unit> KorvaneCoreService::validateConfigByPath(QString configPath, QString tempPath) {
    return [this, self = QPointer(this), configPath, tempPath]() -> QCoro::Task<Result<Unit, QString>> {
        kcore::ParseRequest request;
        request.set_config_path(configPath.toStdString());
        request.set_temp_path(tempPath.toStdString());
        request.set_debug(false);
        // Stays empty only if the call threw. A reply that rejects the configuration is an answer,
        // so it is not tried again.
        std::optional<kcore::ParseResponse> reply;
        try {
            reply = co_await coreInterface_->fgClient()->parse(request);
        } catch (...) {
        }
        // Without a reply the core is set up once more and asked a second time; if that call
        // throws too, the exception reaches the caller.
        if (!reply) {
            if (!self)
                throw std::runtime_error("the core service is gone");
            const auto again = setup();
            co_await again(); // only the second answer counts
            if (!self)
                throw std::runtime_error("the core service is gone");
            // The client is fetched again because the setup may have replaced it.
            reply = co_await coreInterface_->fgClient()->parse(request);
        }
        if (reply->response_code() != kcommon::OK)
            co_return std::unexpected(parseFailure(*reply));
        co_return unit;
    };
}

KorvaneCoreService::Task<QString> KorvaneCoreService::generateFullConfigByPath(QString configPath) {
    return [this, configPath]() -> QCoro::Task<Result<QString, QString>> {
        kcore::ParseRequest request;
        request.set_config_path(configPath.toStdString());
        request.set_debug(false);
        const auto reply = co_await coreInterface_->fgClient()->parse(request);
        if (reply.response_code() != kcommon::OK)
            co_return std::unexpected(parseFailure(reply));
        co_return QString::fromStdString(reply.content());
    };
}

KorvaneCoreService::Task<kcore::LANIPResponse> KorvaneCoreService::getLANIP() {
    return platform::ExceptionHandler::exceptionHandler(
        [this]() -> QCoro::Task<Result<kcore::LANIPResponse, QString>> {
            co_return co_await coreInterface_->fgClient()->getLANIP(kcommon::Empty());
        },
        [logger = loggy()](const Error& error) {
            // The logger was captured by copy, so reporting the failure does not need the service
            // to exist any longer.
            const QString text = textOf(error);
            logger.error(u"failed to get LAN IP: " % text, error, error.stackTrace);
            return text;
        });
}

// A missing client is not thrown at the caller but wrapped in an operation that has already
// failed, so both kinds of failure arrive the same way. The request's own time-out is 30 s, given
// in milliseconds.
PendingFetchUrl KorvaneCoreService::fetchUrl(QString url, QString userAgent) {
    kcore::FetchUrlRequest request;
    request.set_url(url.toStdString());
    request.set_user_agent(userAgent.toStdString());
    request.set_timeout_ms(30000);
    std::shared_ptr<CoreClient> client;
    try {
        client = coreInterface_->fgClient();
    } catch (...) {
        return PendingFetchUrl::failed(Error::current());
    }
    return PendingFetchUrl::start(*client, std::move(request));
}

// Background calls -----------------------------------------------------------------------------------------------

KorvaneCoreService::Task<Unit> KorvaneCoreService::backgroundCall(QString debugText, QString errorPrefix,
                                                                  BackgroundCall call) {
    // The frame shared by the background calls. An empty `debugText` or `errorPrefix` switches off
    // that log entry. A thrown error is rethrown with its type intact, whereas a reply with a code
    // other than OK becomes error text.
    return [this, self = QPointer(this), debugText, errorPrefix,
            call = std::move(call)]() -> QCoro::Task<Result<Unit, QString>> {
        if (!debugText.isEmpty())
            loggy().debug(debugText);
        std::optional<kcommon::Response> response;
        std::optional<Error> failure;
        try {
            // The client is looked up when the task runs, not when it is made, so a core restarted
            // in between is the one that gets the call.
            response = co_await call(coreInterface_->bgClient());
        } catch (...) {
            failure = Error::current();
        }
        if (failure) {
            if (self && !errorPrefix.isEmpty())
                loggy().error(errorPrefix % textOf(*failure), *failure, failure->stackTrace);
            failure->rethrow();
        }
        if (response->code() != kcommon::OK)
            co_return std::unexpected(responseFailure(*response));
        co_return unit;
    };
}

// The request is filled in when the task is made and copied into the callable, so the task can run
// later without the arguments.
KorvaneCoreService::Task<Unit> KorvaneCoreService::selectOutbound(QString groupTag, QString outboundTag) {
    kcore::SelectOutboundRequest request;
    request.set_group_tag(groupTag.toStdString());
    request.set_outbound_tag(outboundTag.toStdString());
    return backgroundCall(QStringLiteral("selecting outbound"), QStringLiteral("error selecting outbound: "),
                          [request](std::shared_ptr<CoreClient> client) {
                              return client->selectOutbound(request, coreCallLimits::selectOutbound);
                          });
}

KorvaneCoreService::Task<Unit> KorvaneCoreService::urlTest(QString tag, QStringList tags) {
    kcore::UrlTestRequest request;
    request.set_tag(tag.toStdString());
    for (const QString& each : tags)
        request.add_tags(each.toStdString());
    return backgroundCall(QStringLiteral("url test"), QStringLiteral("error in url test: "),
                          [request](std::shared_ptr<CoreClient> client) { return client->urlTest(request); });
}

KorvaneCoreService::Task<Unit> KorvaneCoreService::speedTest(QString tag, qint64 size, bool download) {
    kcore::SpeedTestRequest request;
    request.set_tag(tag.toStdString());
    request.set_size(size);
    return backgroundCall(QString(), QStringLiteral("error in speed test: "),
                          [request, download](std::shared_ptr<CoreClient> client) {
                              return download ? client->downloadTest(request) : client->uploadTest(request);
                          });
}

KorvaneCoreService::Task<Unit> KorvaneCoreService::startDeepSearch(QString tag) {
    kcore::DeepSearchRequest request;
    request.set_tag(tag.toStdString());
    return backgroundCall(QStringLiteral("starting deep search"), QStringLiteral("error starting deep search: "),
                          [request](std::shared_ptr<CoreClient> client) { return client->startDeepSearch(request); });
}

// With both texts empty neither the call nor its failure is logged here; an exception still
// reaches the caller.
KorvaneCoreService::Task<Unit> KorvaneCoreService::clearSpeedTests() {
    return backgroundCall(QString(), QString(), [](std::shared_ptr<CoreClient> client) {
        return client->clearSpeedTests(kcommon::Empty());
    });
}

KorvaneCoreService::Task<Unit> KorvaneCoreService::resetTunnel() {
    return [this]() -> QCoro::Task<Result<Unit, QString>> {
        if (!co_await coreInterface_->resetTunnel())
            co_return std::unexpected(QStringLiteral("failed to reset tunnel"));
        co_return unit;
    };
}

// Streams --------------------------------------------------------------------------------------------------------

platform::Stream<CoreStatus> KorvaneCoreService::watchStatus() {
    // The work is put off until someone listens. If the service is gone by then, the stream ends
    // at once instead of staying silent.
    return platform::Stream<CoreStatus>([self = QPointer(this)](platform::Observer<CoreStatus> observer) {
        if (!self) {
            if (observer.onDone)
                observer.onDone();
            return platform::Subscription();
        }
        try {
            // Does nothing when the managed status is already followed, but bgClient() is
            // evaluated either way, so a core without a client is noticed on each listen.
            self->startListeningStatus(self->coreInterface_->bgClient());
        } catch (...) {
            // A core that could not start has no client yet: its stopped status, with the reason, stands until a
            // later setup succeeds (which starts listening), rather than a raw "not initialized" error.
            if (self->currentStatus_.getCoreAlert())
                return self->status_.stream().listen(std::move(observer));
            // The error is followed by done, so the observer does not wait for statuses from a
            // stream it was never joined to.
            if (observer.onError)
                observer.onError(Error::current());
            if (observer.onDone)
                observer.onDone();
            return platform::Subscription();
        }
        return self->status_.stream().listen(std::move(observer));
    });
}

platform::Stream<OutboundGroupHandle> KorvaneCoreService::watchGroup() {
    using Group = OutboundGroupHandle;
    loggy().debug(QStringLiteral("watching group"));
    if (!coreInterface_->isInitialized()) {
        loggy().debug(QStringLiteral("core is not initialized, returning empty group stream"));
        return platform::Stream<Group>();
    }
    const auto logger = loggy();
    // Used twice: for errors that arrive through the stream and for one thrown while the stream is
    // being opened, which is then passed on to the caller. It holds a copy of the logger, not the
    // service.
    const auto logError = [logger](const Error& error) {
        logger.error(u"error watching group: " % textOf(error), error, error.stackTrace);
    };
    try {
        return mapStream<Group, Group>(
            coreInterface_->bgClient()->firstOutboundGroups(), [](const Group& group) { return group; }, logError);
    } catch (...) {
        logError(Error::current());
        throw;
    }
}

platform::Stream<kcore::OutboundGroupList> KorvaneCoreService::watchActiveGroups() {
    loggy().info(QStringLiteral("watching active groups"));
    if (!coreInterface_->isInitialized()) {
        loggy().debug(QStringLiteral("core is not initialized, returning empty group stream"));
        return platform::Stream<kcore::OutboundGroupList>();
    }
    const auto logger = loggy();
    const auto logError = [logger](const Error& error) {
        logger.error(u"error watching active groups: " % textOf(error), error, error.stackTrace);
    };
    try {
        auto lists = mapStream<kcore::OutboundGroupList, kcore::OutboundGroupList>(
            coreInterface_->bgClient()->mainOutboundsInfo(),
            [self = QPointer(this)](const kcore::OutboundGroupList& list) {
                // Remembers the latest list on its way through, for the benefit of the next
                // watcher.
                if (self)
                    self->lastGroupList_ = list;
                return list;
            },
            logError);
        // Puts the remembered list ahead of the core's own, so a new watcher has something to show
        // before the first reply. After start() has cleared it, that is an empty list.
        return platform::startWith(lastGroupList_, std::move(lists));
    } catch (...) {
        logError(Error::current());
        throw;
    }
}

platform::Stream<kcore::SystemInfo> KorvaneCoreService::watchStats() {
    loggy().debug(QStringLiteral("watching stats"));
    // Only a failure to open the stream is logged and rethrown here; errors that arrive later go
    // to the listener.
    try {
        return coreInterface_->bgClient()->getSystemInfoStream();
    } catch (...) {
        const auto error = Error::current();
        loggy().error(u"error watching stats: " % textOf(error), error, error.stackTrace);
        throw;
    }
}

// Log listening --------------------------------------------------------------------------------------------------

QCoro::Task<void> KorvaneCoreService::startListeningLogs(QString prefix, std::shared_ptr<CoreClient> client) {
    listenLogs(prefix, std::move(client));
    co_return;
}

void KorvaneCoreService::listenLogs(const QString& prefix, std::shared_ptr<CoreClient> client) {
    // The level is read once for each subscription, so a changed setting applies from the next
    // call on.
    const auto level = coreLogLevelFor(ref_.read(ConfigOptions::logLevel));
    const QString key = logListenerKey(prefix);
    // When both names lead to the same client, a second listener would log every line twice, so an
    // existing background listener is dropped instead.
    if (prefix == QLatin1String("bg") && client == coreInterface_->fgClient()) {
        stopListening(key);
        return;
    }
    listenSingle(key, [client, level] {
        kcore::LogRequest request;
        request.set_level(level);
        // The lines are logged as a side effect of the mapping. What comes out is an empty unit
        // per line, which lets listenSingle treat its streams alike.
        return mapStream<kcore::LogMessage, Unit>(client->logListener(request), [](const kcore::LogMessage& line) {
            coreLogFor(coreLogTypeOf(line.type()))
                .log(getLogLevel(line.level()), QString::fromStdString(line.message()));
            return unit;
        });
    });
}

// Keeps at most one subscription per key and removes the entry when the stream ends. A stream may
// end while listen() is still running, before its subscription can be stored, and the placeholder
// and the `ended` flag exist for that case.
void KorvaneCoreService::listenSingle(const QString& key, const StreamFactory& factory) {
    if (subscriptions_.contains(key))
        stopListening(key);
    // The null entry marks the key as being set up; it is replaced by the real subscription at the
    // end.
    subscriptions_[key] = nullptr;
    auto subscription = std::make_shared<platform::Subscription>();
    // The done callback holds its subscription weakly; a strong pointer would let the subscription
    // keep itself alive through its own callback.
    std::weak_ptr<platform::Subscription> weak = subscription;
    // Shared rather than local, because the callbacks can run long after this function has
    // returned.
    auto ended = std::make_shared<bool>(false);
    QPointer self(this);
    *subscription = factory().listen(
        [](const Unit&) {},
        [self, key, ended](const Error& error) {
            *ended = true;
            if (!self)
                return;
            // A core that went away is an expected end of a stream, so it is logged at debug
            // level; anything else counts as an error.
            if (isCoreGoneError(error)) {
                const auto grpc = grpcCallErrorOf(error);
                self->loggy().debug(u"Stream closed, the core is not reachable: " %
                                    (grpc ? grpc->message.value_or(QString()) : textOf(error)));
            } else {
                self->loggy().error(u"Stream error: " % textOf(error), error, error.stackTrace);
            }
            if (const auto it = self->subscriptions_.find(key); it != self->subscriptions_.end()) {
                // Taken out of the map before it is cancelled, since cancelling may call back into
                // code that searches the same map.
                const auto held = std::move(it->second);
                self->subscriptions_.erase(it);
                if (held)
                    held->cancel();
            }
        },
        [self, key, weak, ended] {
            *ended = true;
            if (!self)
                return;
            const auto it = self->subscriptions_.find(key);
            // Removes only the entry that holds this very subscription. If the key has since been
            // given to a newer stream, the late end of the old one must not drop it.
            if (it != self->subscriptions_.end() && it->second && it->second == weak.lock())
                self->subscriptions_.erase(it);
        });
    if (*ended) {
        // Ended while being listened to: the key was removed unless it still waits for this very subscription.
        if (const auto it = subscriptions_.find(key); it != subscriptions_.end() && !it->second)
            subscriptions_.erase(it);
        return;
    }
    subscriptions_[key] = std::move(subscription);
}

QCoro::Task<void> KorvaneCoreService::stopListenSingle(QString prefix) {
    stopListening(prefix);
    co_return;
}

// Removes each entry whose key starts with `prefix`: "bg" ends "bgLogListener", and a full key
// ends its own entry. Cancelling waits until the loop is over, because a callback could change the
// map and invalidate the iterator. Placeholders are null and are skipped.
void KorvaneCoreService::stopListening(const QString& prefix) {
    std::vector<std::shared_ptr<platform::Subscription>> cancelled;
    for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
        if (it->first.startsWith(prefix)) {
            cancelled.push_back(std::move(it->second));
            it = subscriptions_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& subscription : cancelled)
        if (subscription)
            subscription->cancel();
}

// A level this switch does not know is logged as info, so the line still appears.
LoggingLevel KorvaneCoreService::getLogLevel(kcore::LogLevel level) {
    switch (level) {
    case kcore::TRACE:
        return LoggingLevel::finest;
    case kcore::DEBUG:
        return LoggingLevel::fine;
    case kcore::INFO:
        return LoggingLevel::info;
    case kcore::WARNING:
        return LoggingLevel::warning;
    case kcore::ERROR:
        return LoggingLevel::severe;
    case kcore::FATAL:
        return LoggingLevel::shout;
    default:
        return LoggingLevel::info;
    }
}

// Status listening -----------------------------------------------------------------------------------------------

void KorvaneCoreService::startListeningStatus(const std::shared_ptr<CoreClient>&) {
    // One subscription is enough: it is tied to the core interface, not to the client passed in,
    // and so survives a change of client.
    if (subscriptions_.contains(kManagedStatus))
        return;
    // Claims the key first, so that a status delivered during listen() which leads back here does
    // not subscribe a second time.
    subscriptions_[kManagedStatus] = nullptr;
    subscriptions_[kManagedStatus] = std::make_shared<platform::Subscription>(
        coreInterface_->managedStatus().listen([self = QPointer(this)](const CoreStatus& status) {
            if (self)
                self->onManagedStatus(status);
        }));
}

// The platform's status decides which source counts. While it says started, the core's own state
// is published; with any other status the core is no longer followed and the platform's word is
// passed on, except that a remembered failure replaces a bare stopped.
void KorvaneCoreService::onManagedStatus(const CoreStatus& status) {
    const auto previous = std::exchange(lastManagedStatus_, status);
    if (status.is<CoreStarted>()) {
        // A change into started begins a new run, so the follower and the failure left from the
        // previous one are dropped. A repeated started leaves both in place.
        if (!previous || !previous->is<CoreStarted>()) {
            stopFollowingCore();
            pendingFailure_.reset();
        }
        followCoreWhilePlatformStarted();
        // The platform's started only means that the service is up. Until the core has reported a
        // state of its own, watchers see starting; on a repeated started they get the core's last
        // state again.
        publish(lastCoreStatus_.value_or(CoreStatus::starting()));
        return;
    }
    // Forgotten so that the next run begins with starting and not with the last state of this one.
    lastCoreStatus_.reset();
    stopFollowingCore();
    CoreStatus published = status;
    // After a core failure the service is stopped from here, and the platform then reports stopped
    // without a reason. Publishing the remembered failure instead keeps the reason visible; a
    // stopped status with its own alert is left as it is.
    if (const auto* stopped = std::get_if<CoreStopped>(&status.value());
        stopped && !stopped->alert && pendingFailure_)
        published = *pendingFailure_;
    // The failure is used up by the first stopped status. Any other status in between leaves it
    // waiting.
    if (published.is<CoreStopped>())
        pendingFailure_.reset();
    publish(std::move(published));
}

// Opens the core's info stream unless one is already followed. Without a client it only logs and
// returns; the next started status from the platform comes through here again.
void KorvaneCoreService::followCoreWhilePlatformStarted() {
    if (coreFollower_)
        return;
    std::shared_ptr<CoreClient> client;
    try {
        client = coreInterface_->bgClient();
    } catch (const std::exception& e) {
        loggy().debug(u"core status stream error: " % QString::fromUtf8(e.what()));
        return;
    }
    auto follower = std::make_shared<platform::Subscription>();
    // Stored before listening, so that retryFollowing recognises the follower as the current one
    // even if the stream ends during listen().
    coreFollower_ = follower;
    std::weak_ptr<platform::Subscription> weak = follower;
    QPointer self(this);
    *follower = client->coreInfoListener().listen(
        [self](const kcore::CoreInfoResponse& reply) {
            if (self)
                self->onCoreInfo(reply);
        },
        [self, weak](const Error& error) {
            if (!self)
                return;
            self->loggy().debug(u"core status stream error: " % textOf(error));
            self->retryFollowing(weak.lock());
        },
        [self, weak] {
            if (self)
                self->retryFollowing(weak.lock());
        });
}

void KorvaneCoreService::retryFollowing(const std::shared_ptr<platform::Subscription>& follower) {
    // Acts only for the current follower; one that was cancelled or replaced must not start
    // another. This also makes an error followed by done count once, since the first of them
    // clears coreFollower_.
    if (!follower || coreFollower_ != follower)
        return;
    coreFollower_.reset();
    if (!lastManagedStatus_ || !lastManagedStatus_->is<CoreStarted>())
        return;
    // The wait of one second keeps a stream that ends at once from being reopened in a tight loop.
    followRetry_ = clock_.schedule(kFollowRetry, [self = QPointer(this)] {
        if (!self)
            return;
        self->followRetry_.reset();
        // Asked again because the platform may have left started during the wait.
        if (self->lastManagedStatus_ && self->lastManagedStatus_->is<CoreStarted>())
            self->followCoreWhilePlatformStarted();
    });
}

void KorvaneCoreService::stopFollowingCore() {
    // Cleared before cancelling, so that a callback run by cancel() is not taken for the current
    // follower and schedules no retry.
    if (const auto follower = std::exchange(coreFollower_, nullptr))
        follower->cancel();
}

// Takes the core's own state into account while the platform says started. Running states are
// remembered and published, a stop with an alert is treated as a failure, and anything else is
// left to the managed status.
void KorvaneCoreService::onCoreInfo(const kcore::CoreInfoResponse& reply) {
    // A reply may still arrive after the platform has moved on; publishing it would overwrite the
    // newer status.
    if (!lastManagedStatus_ || !lastManagedStatus_->is<CoreStarted>())
        return;
    CoreStatus status;
    // A reply that cannot be converted is logged and dropped, leaving the last known state in
    // place.
    try {
        status = CoreStatus::fromCoreInfo(reply);
    } catch (const std::exception& e) {
        loggy().warning(QString::fromUtf8(e.what()));
        return;
    }
    switch (reply.core_state()) {
    case kcore::STARTING:
        lastCoreStatus_ = CoreStatus::starting();
        publish(CoreStatus::starting());
        return;
    case kcore::WAITING:
    case kcore::STARTED:
    case kcore::NO_AVAILABLE_PROXIES:
    case kcore::HOT_RELOADING:
        // Remembered so that onManagedStatus can publish it again when the platform repeats
        // started.
        lastCoreStatus_ = status;
        publish(status);
        return;
    default:
        break;
    }
    const auto* stopped = std::get_if<CoreStopped>(&status.value());
    // A stop without an alert is not published from here: the platform's status announces an
    // ordinary stop.
    if (!stopped || !stopped->alert)
        return;
    loggy().warning(u"core stopped with an error while its service is up: " % stopped->message.value_or(QString()));
    // Set before the service is stopped, because that stop makes the platform report a bare
    // stopped, which onManagedStatus then replaces with this failure.
    pendingFailure_ = status;
    publish(status);
    // Detached because this runs inside a stream callback, which cannot wait for the stop.
    platform::startDetached(stopFailedCore());
}

// Calls the interface directly instead of stop(), which would publish a plain stopped status over
// the failure just shown. Nobody awaits the result, so an error is only logged.
QCoro::Task<void> KorvaneCoreService::stopFailedCore() {
    QPointer self(this);
    std::optional<Error> failure;
    try {
        co_await coreInterface_->stop(false);
    } catch (...) {
        failure = Error::current();
    }
    if (failure && self)
        loggy().warning(u"stopping the service of a failed core: " % textOf(*failure), *failure);
}
