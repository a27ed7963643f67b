/*
 * Switches error reporting on and off, keeping the stored choice, the log sink, the client and the
 * published state together. build loads the choice. enableAnalytics and disableAnalytics both
 * enter through beginSwitch, catch any error from their awaited work, try to undo what was done,
 * and then clear busy_ and publish the outcome. A call made while a switch is under way returns
 * without effect.
 */
#include "core/analytics/analytics_controller.h"

#include "core/analytics/error_report_log_integration.h"
#include "core/analytics/error_report_mapping.h"
#include "core/analytics/error_report_sink.h"
#include "core/analytics/silent_error_report_client.h"
#include "core/preferences/shared_preferences_provider.h"

#include <QPointer>
#include <stdexcept>

#ifndef QUILLMARSH_ERROR_REPORT_ENDPOINT
// Used when the build defines no endpoint.
#define QUILLMARSH_ERROR_REPORT_ENDPOINT ""
#endif

namespace {

ErrorReportOptions reportOptions() {
    ErrorReportOptions options;
    options.endpoint = errorReportEndpoint();
    options.debug = false;
    options.serverName = QString();
    options.attachThreads = true;
    options.tracesSampleRate = 0.2;
    ErrorReportLogIntegration().registerWith(options);
    options.beforeSend = reportBeforeSend;
    return options;
}

// g++ 12 leaks the frame of a temporary task awaited inside a try block: tasks are named before they are awaited.
QCoro::Task<void> store(std::shared_ptr<KeyValueStore> preferences, bool value) {
    // A write that reports false becomes an exception, so the switches handle it like any other
    // failure.
    auto write = preferences->set(AnalyticsController::preferenceKey, value);
    const bool stored = co_await write;
    if (!stored)
        throw std::runtime_error("the error reporting choice could not be stored");
}

} // namespace

std::shared_ptr<ErrorReportClient> makeErrorReportClient() {
    return std::make_shared<SilentErrorReportClient>();
}

QString errorReportEndpoint() {
    return QStringLiteral(QUILLMARSH_ERROR_REPORT_ENDPOINT);
}

AnalyticsController::AnalyticsController()
    : AppLogger(QStringLiteral("AnalyticsController")) {}

QCoro::Task<bool> AnalyticsController::build(platform::Ref ref) {
    const auto preferences = co_await ref.watchFuture(sharedPreferencesProvider);
    try {
        // A missing value or one of another kind reads as off. An error while loading the
        // preferences arises before the try and passes on.
        co_return preferences->getAs<bool>(preferenceKey).value_or(false);
    } catch (const StoredKindError&) {
        co_return false;
    }
}

std::optional<bool> AnalyticsController::idleValue() const {
    const State current = state();
    if (busy_ || current.isLoading() || current.hasError() || !current.hasValue())
        return std::nullopt;
    return current.value();
}

std::optional<AnalyticsController::Switch> AnalyticsController::beginSwitch(const QString& logLine) {
    const auto previous = idleValue();
    if (!previous)
        return std::nullopt;
    platform::Ref current = ref();
    // Gathered before busy_ is set, so a read that throws here does not leave the controller busy.
    Switch begun{*previous, loadedPreferences(current), current.read(errorReportClientProvider)};
    loggy().debug(logLine);
    busy_ = true;
    setState(State::loading());
    return begun;
}

QCoro::Task<void> AnalyticsController::enableAnalytics() {
    const auto begun = beginSwitch(QStringLiteral("enabling analytics"));
    if (!begun)
        co_return;
    // The controller may be destroyed during an await. The preferences and client are kept by
    // begun in this coroutine, so the work and its undoing can go on without it.
    QPointer<AnalyticsController> self(this);
    const bool previous = begun->previous;
    const auto& preferences = begun->preferences;
    const auto& client = begun->client;
    LogRoot* root = ref().read(errorReportLogRootProvider);

    // The error is carried out of the handler because co_await is not allowed inside a catch
    // block, and the undoing has to await.
    std::optional<platform::Error> failure;
    bool attachedHere = false;
    try {
        if (!previous) {
            auto write = store(preferences, true);
            co_await write;
        }
        // Remembers whether this call attached the sink, so that a failure leaves a sink attached
        // earlier in place.
        attachedHere = !isErrorReportSinkAttached();
        attachErrorReportSink(*root, client);
        auto init = client->init(reportOptions());
        co_await init;
    } catch (...) {
        failure = platform::Error::current();
    }
    if (failure) {
        // Back to where the switch started, so that the next call is taken.
        if (attachedHere)
            detachErrorReportSink();
        if (!previous) {
            // An error while undoing is dropped, so that the caller gets the one that made the
            // switch fail.
            try {
                {
                    auto write = store(preferences, false);
                    co_await write;
                }
            } catch (...) {
            }
        }
    }
    // Checked after the undoing, which has to run even when the controller is gone. In that case
    // the failure is not rethrown.
    if (!self)
        co_return;
    // Cleared before the state is set, so that a listener reacting to the new state can start the
    // next switch.
    busy_ = false;
    if (failure) {
        setState(State::data(previous));
        failure->rethrow();
    }
    setState(State::data(true));
}

QCoro::Task<void> AnalyticsController::disableAnalytics() {
    const auto begun = beginSwitch(QStringLiteral("disabling analytics"));
    if (!begun)
        co_return;
    QPointer<AnalyticsController> self(this);
    const bool previous = begun->previous;
    const auto& preferences = begun->preferences;
    const auto& client = begun->client;

    std::optional<platform::Error> failure;
    bool stored = false;
    try {
        {
            auto write = store(preferences, false);
            co_await write;
        }
        // Marks that the choice on disk is now off. If close then fails and reporting was on
        // before, true is written back; if the write itself failed, nothing is.
        stored = true;
        auto close = client->close();
        co_await close;
    } catch (...) {
        failure = platform::Error::current();
    }
    if (failure && stored && previous) {
        try {
            {
                auto write = store(preferences, true);
                co_await write;
            }
        } catch (...) {
        }
    }
    // The sink goes only after both the write and the close succeeded, so a failed switch leaves
    // it attached.
    if (!failure)
        detachErrorReportSink();
    if (!self)
        co_return;
    busy_ = false;
    if (failure) {
        setState(State::data(previous));
        failure->rethrow();
    }
    setState(State::data(false));
}

const platform::Provider<std::shared_ptr<ErrorReportClient>> errorReportClientProvider{
    "errorReportClientProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) { return makeErrorReportClient(); }};

// The pointer is borrowed from the process's log root; its users must not delete it.
const platform::Provider<LogRoot*> errorReportLogRootProvider{
    "errorReportLogRootProvider", platform::Lifetime::keepAlive(), [](platform::Ref&) { return &processLogRoot(); }};

const platform::AsyncNotifierProvider<AnalyticsController> analyticsControllerProvider{"analyticsControllerProvider",
                                                                                       platform::Lifetime::keepAlive()};
