/*
 * Switches the log level to trace for a limited time and puts the former level back at the end.
 * Two preferences carry a session over a restart, its end time and the level before it, while the
 * notifier's state holds the end time or nothing. build picks up a stored session, and the timer,
 * stop and a session found expired all finish through end. start and end each wait for a turn from
 * turns_ before they touch the preferences or the level, so that they do not interleave.
 */
#include "features/log/data/trace_session_notifier.h"

#include "async/detached.h"
#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/utils/clock_provider.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"

#include <QPointer>

namespace {

const QString kUntil = QStringLiteral("trace-session-until");
const QString kLevelBefore = QStringLiteral("trace-session-level-before");

// A missing text and one that is no valid ISO date both give nothing, so build treats a damaged
// value as no session.
std::optional<QDateTime> parseLocal(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    QDateTime time = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

} // namespace

TraceSessionNotifier::TraceSessionNotifier()
    : AppLogger(QStringLiteral("TraceSession")) {}

std::optional<QDateTime> TraceSessionNotifier::build(platform::Ref& ref) {
    ref.onDispose([this] { timer_.reset(); });
    std::optional<QString> stored;
    // A value stored under this key with another type counts as absent.
    try {
        stored = loadedPreferences(ref)->getAs<QString>(kUntil);
    } catch (const StoredKindError&) {
    }
    const auto until = parseLocal(stored);
    if (!until)
        return std::nullopt;
    auto* clock = ref.read(clockProvider);
    // An end time equal to the present counts as over.
    if (*until > clock->now()) {
        arm(*until);
        return until;
    }
    // Ended while the client was not running: end it silently right after the build.
    QPointer self(this);
    timer_ = clock->schedule(std::chrono::milliseconds(0), [self] {
        if (self)
            platform::startDetached(self->end(false));
    });
    // The state shows no session at once; the stored keys and the level follow when the deferred
    // end runs.
    return std::nullopt;
}

std::shared_ptr<KeyValueStore> TraceSessionNotifier::store() const {
    platform::Ref current = ref();
    return loadedPreferences(current);
}

void TraceSessionNotifier::arm(const QDateTime& until) {
    auto* clock = ref().read(clockProvider);
    // An end that has just passed gives a delay of zero, not a negative one.
    const auto left = std::max<qint64>(0, clock->now().msecsTo(until));
    QPointer self(this);
    // Nobody awaits the end: a failed write reaches the uncaught-error handler, which logs it.
    timer_ = clock->schedule(std::chrono::milliseconds(left), [self] {
        if (self)
            platform::startDetached(self->end(true));
    });
}

// Gives nothing when the level is absent or stored with another type; end then falls back to warn.
std::optional<LogLevel> TraceSessionNotifier::levelBefore() const {
    try {
        const auto name = store()->getAs<QString>(kLevelBefore);
        if (!name)
            return std::nullopt;
        return enumByName<LogLevel>(*name);
    } catch (const StoredKindError&) {
        return std::nullopt;
    }
}

QCoro::Task<void> TraceSessionNotifier::start() {
    QPointer self(this);
    // Held in a local until the coroutine returns, through all its awaits. The notifier may be
    // gone after any of them, hence the repeated checks of self.
    const auto turn = co_await turns_.next();
    if (!self)
        co_return;
    auto prefs = store();
    const LogLevel current = ref().read(ConfigOptions::logLevel);
    // Only the first start stores the level. With warn before the session, a second start would
    // read trace here, store that, and end would then leave the level at trace. It is written
    // before the end time, so an interruption between the two leaves a level without an end, which
    // build ignores.
    if (!active()) {
        if (!co_await prefs->set(kLevelBefore, enumName(current)))
            throw std::runtime_error("could not store the trace session's level");
        if (!self)
            co_return;
    }
    const QDateTime until = ref().read(clockProvider)->now().toLocalTime().addSecs(sessionLength.count());
    if (!co_await prefs->set(kUntil, until.toString(Qt::ISODateWithMs)))
        throw std::runtime_error("could not store the trace session's end");
    if (!self)
        co_return;
    // Timer and state change only after both values are stored; a failed write throws before this
    // and leaves them as they were.
    arm(until);
    setState(until);
    loggy().info(QStringLiteral("trace logging on until ") + until.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz000")) +
                 QStringLiteral(" (was ") + enumName(current) + QLatin1Char(')'));
    if (current != LogLevel::trace)
        co_await ref().notifier(ConfigOptions::logLevel).update(LogLevel::trace);
}

QCoro::Task<void> TraceSessionNotifier::stop() {
    co_await end(false);
}

QCoro::Task<void> TraceSessionNotifier::end(bool withNotice) {
    QPointer self(this);
    const auto turn = co_await turns_.next();
    if (!self)
        co_return;
    // A timed end that waited for a start which extended the session is no longer due.
    if (withNotice && active() && *state() > ref().read(clockProvider)->now())
        co_return;
    // stop can come before the timer is due, and a timer left over would run end again.
    timer_.reset();
    // Level and running flag are read now because the steps below remove the stored level and
    // clear the state.
    const LogLevel back = levelBefore().value_or(LogLevel::warn);
    const bool wasRunning = active();
    auto prefs = store();
    // The level goes back only if it is still trace, so another level chosen during the session
    // stays.
    if (ref().read(ConfigOptions::logLevel) == LogLevel::trace && back != LogLevel::trace) {
        co_await ref().notifier(ConfigOptions::logLevel).update(back);
        if (!self)
            co_return;
    }
    // The end time goes after the level is restored, so an interruption before this lets the next
    // build finish the session again. It goes before the stored level, so a level left behind
    // alone has no effect until the next start overwrites it.
    const bool removedUntil = co_await prefs->remove(kUntil);
    if (!removedUntil)
        throw std::runtime_error("could not remove the trace session's end");
    const bool removedLevel = co_await prefs->remove(kLevelBefore);
    if (!removedLevel)
        throw std::runtime_error("could not remove the trace session's level");
    // Checked only after both removals: prefs holds the store by itself, so they finish even when
    // the notifier is gone.
    if (!self)
        co_return;
    setState(std::nullopt);
    loggy().info(QStringLiteral("trace logging off, back to ") + enumName(back));
    // Only a timed end of a session that was still running is announced; stop and a session found
    // expired at start-up pass false.
    if (withNotice && wasRunning)
        showEndedNotice();
}

void TraceSessionNotifier::showEndedNotice() {
    // Only once the interface texts are there; a session ending during start-up ends quietly.
    const auto loaded = ref().read(translationsProvider);
    if (const auto* texts = loaded.valueOrNull())
        ref().read(inAppNotificationControllerProvider)->showInfoToast((*texts)->dialogs().crashReport().trace().ended());
}

const platform::NotifierProvider<TraceSessionNotifier> traceSessionProvider{"traceSessionProvider",
                                                                            platform::Lifetime::keepAlive()};
