/*
 * Drives the trace session's notifier in a provider container whose store, clock and messenger are
 * replaced by ones the test controls. A session leaves its end and the earlier log level in the
 * store, so a test can also begin from prepared values by mounting a new container over them. Time
 * moves when a test advances the fake clock; the coroutines this wakes still need the event loop,
 * which is why checks after an advance often wait for a condition first.
 */
#include "async/uncaught_error.h"
#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "features/log/data/trace_session_notifier.h"
#include "features/settings/data/config_options.h"
#include "task_probe.h"
#include "wait.h"

#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Holds the session's end as ISO text with milliseconds; kLevelBefore holds the name of the level
// to return to.
const QString kUntil = QStringLiteral("trace-session-until");
const QString kLevelBefore = QStringLiteral("trace-session-level-before");

// A memory store that can be told to refuse removals, as a full disk would.
class RefusingStore final : public MemoryKeyValueStore {
public:
    using MemoryKeyValueStore::MemoryKeyValueStore;
    bool refuseRemovals = false;
    QCoro::Task<bool> remove(QString key) override {
        // A refusal answers false and leaves the key in place, so the caller sees a failed write
        // and not an exception.
        if (refuseRemovals)
            co_return false;
        co_return co_await MemoryKeyValueStore::remove(std::move(key));
    }
};

// Every write of the store waits a turn of the event loop, as a file-backed one does.
class SlowStore final : public MemoryKeyValueStore {
public:
    using MemoryKeyValueStore::MemoryKeyValueStore;
    QCoro::Task<bool> set(QString key, StoredValue value) override {
        // The wait comes before the write, so another coroutine can run while the old value is
        // still stored.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return co_await MemoryKeyValueStore::set(std::move(key), std::move(value));
    }
    QCoro::Task<bool> remove(QString key) override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return co_await MemoryKeyValueStore::remove(std::move(key));
    }
};

class ToastRecorder final : public ScaffoldMessenger {
public:
    void showAppSnackBar(const QString& message, std::optional<ToastAction>, NotificationType type) override {
        // The toast's action is dropped; the tests compare type and text.
        toasts.append({type, message});
    }
    QList<std::pair<NotificationType, QString>> toasts;
};

class TraceSession : public ::testing::Test {
protected:
    explicit TraceSession(QMap<QString, StoredValue> stored = {}) { mount(std::move(stored)); }

    void mount(QMap<QString, StoredValue> stored) {
        // The subscription belongs to the old container, so it is given up before that container
        // goes. The clock and the recorded toasts are kept across a mount.
        follow = {};
        container.reset();
        store = std::make_shared<RefusingStore>(std::move(stored));
        auto key = std::make_shared<AppScaffoldMessengerKey>();
        key->attach(&messenger);
        container = std::make_unique<platform::ProviderContainer>(
            std::vector{platform::overrideWithValue(sharedPreferencesProvider,
                                                    platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
                        platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
                        platform::overrideWithValue(appScaffoldMessengerKeyProvider, key)},
            clock);
        // The interface texts are loaded, as they are once the shell shows.
        EXPECT_TRUE(testsupport::waitUntil([&] { return container->read(translationsProvider).hasValue(); }));
        // The empty listener keeps the session provider in use for as long as follow lives.
        follow = container->listen(traceSessionProvider, [](const auto&) {});
    }

    TraceSessionNotifier& session() { return container->notifier(traceSessionProvider); }
    LogLevel level() { return container->read(ConfigOptions::logLevel); }
    // Waits for the task and fails the test if it threw. A failed ASSERT leaves just this helper,
    // so the calling test body goes on.
    void run(QCoro::Task<void> task) {
        auto probe = testsupport::probe(std::move(task));
        ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
        ASSERT_FALSE(probe->exception);
    }
    void setLevel(LogLevel to) { run(container->notifier(ConfigOptions::logLevel).update(to)); }
    std::optional<QString> stored(const QString& key) { return store->getAs<QString>(key); }

    // The container is given plain pointers to clock and messenger. Both are declared before it,
    // so they are destroyed after it.
    testsupport::FakeClock clock;
    ToastRecorder messenger;
    std::shared_ptr<RefusingStore> store;
    std::unique_ptr<platform::ProviderContainer> container;
    platform::Subscription follow;
};

const QString endedText = QStringLiteral("Detailed logging ended. Send it from Report a problem.");

// Traces one timeline: a start at 0 s would end at 600 s, the second start at 300 s moves that to
// 900 s. At 899 s the session still runs, which also shows that the first end passed without
// effect, and at 900 s it ends.
TEST_F(TraceSession, startsExtendsAndEndsOnTimeWithItsNotice) {
    setLevel(LogLevel::info);
    run(session().start());
    ASSERT_TRUE(session().active());
    EXPECT_EQ(level(), LogLevel::trace);
    EXPECT_EQ(stored(kLevelBefore), QStringLiteral("info"));
    const QDateTime firstEnd = *container->read(traceSessionProvider);
    EXPECT_EQ(clock.now().msecsTo(firstEnd), 600'000);

    // A second start keeps the level of the first and ends ten minutes after itself.
    clock.advance(300s);
    run(session().start());
    // By now the current level is trace. Had the second start stored that, the end would return to
    // trace instead of info.
    EXPECT_EQ(stored(kLevelBefore), QStringLiteral("info"));
    EXPECT_EQ(clock.now().msecsTo(*container->read(traceSessionProvider)), 600'000);
    // The stored text has to give back the same moment to the millisecond, since a later start of
    // the client has nothing else to go by.
    EXPECT_EQ(QDateTime::fromString(*stored(kUntil), Qt::ISODateWithMs), *container->read(traceSessionProvider));

    clock.advance(599s);
    EXPECT_TRUE(session().active());
    EXPECT_TRUE(messenger.toasts.isEmpty());
    clock.advance(1s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !session().active(); }));
    EXPECT_EQ(level(), LogLevel::info);
    EXPECT_FALSE(stored(kUntil));
    EXPECT_FALSE(stored(kLevelBefore));
    EXPECT_EQ(messenger.toasts, (QList<std::pair<NotificationType, QString>>{{NotificationType::info, endedText}}));
}

// A level chosen by hand during the session wins over the stored one. The 700 s at the end run
// past the 600 s mark, so a timer left over from the start would show up as a toast.
TEST_F(TraceSession, stopEndsAtOnceWithoutANoticeAndLeavesAHandChangedLevel) {
    run(session().start());
    setLevel(LogLevel::debug);
    run(session().stop());
    EXPECT_FALSE(session().active());
    EXPECT_EQ(level(), LogLevel::debug);
    EXPECT_FALSE(stored(kUntil));
    clock.advance(700s);
    EXPECT_TRUE(messenger.toasts.isEmpty());
}

// The level an end returns to: the stored one, or warn when none (or no level's name) is stored.
TEST_F(TraceSession, theEndFallsBackToWarnWithoutAKnownEarlierLevel) {
    // "loud" names no level and falls back like a missing entry, while "trace" is a known name and
    // is restored as it stands.
    const struct {
        std::optional<QString> before;
        LogLevel back;
    } cases[] = {{QStringLiteral("error"), LogLevel::error},
                 {std::nullopt, LogLevel::warn},
                 {QStringLiteral("loud"), LogLevel::warn},
                 {QStringLiteral("trace"), LogLevel::trace}};
    for (const auto& c : cases) {
        // The end is worked out anew in each round because the clock is not reset and has moved 60
        // s per earlier case. A local time is written without an offset and is read back as local
        // time.
        QMap<QString, StoredValue> values{
            {kUntil, StoredValue(clock.now().toLocalTime().addSecs(60).toString(Qt::ISODateWithMs))}};
        if (c.before)
            values.insert(kLevelBefore, StoredValue(*c.before));
        mount(values);
        // The new store holds no log level. The session has to find trace at its end, since
        // another level would count as changed by hand and stay.
        setLevel(LogLevel::trace);
        ASSERT_TRUE(session().active()) << c.before.value_or(QStringLiteral("-")).toStdString();
        clock.advance(60s);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !session().active(); }));
        EXPECT_EQ(level(), c.back) << c.before.value_or(QStringLiteral("-")).toStdString();
    }
}

// The end lies 5 s in the past, so the session is inactive from the beginning although both keys
// are still stored. What remains is the clean-up: restore the level and remove the keys, with no
// toast.
TEST_F(TraceSession, aSessionThatEndedWhileTheClientWasOffEndsQuietlyAfterTheStart) {
    mount({{kUntil, StoredValue(clock.now().toLocalTime().addSecs(-5).toString(Qt::ISODateWithMs))},
           {kLevelBefore, StoredValue(QStringLiteral("info"))}});
    setLevel(LogLevel::trace);
    EXPECT_FALSE(session().active());
    // Moves no time but lets work that is already due run. The level was set to trace before this,
    // so the clean-up has something to restore.
    clock.advance(0ms);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !stored(kUntil); }));
    EXPECT_EQ(level(), LogLevel::info);
    EXPECT_TRUE(messenger.toasts.isEmpty());
}

// Nobody awaits the timer's end, so its failed write must reach the uncaught-error handler (which logs it).
TEST_F(TraceSession, aFailedWriteAtTheTimedEndIsReported) {
    std::vector<QString> reported;
    platform::setUncaughtErrorHandler([&](const platform::Error& error) {
        reported.push_back(error.message());
        return true;
    });
    // Takes the handler away on every way out, including a failed ASSERT. It is declared after
    // reported, so the handler is gone before the vector it writes to.
    const struct Restore {
        ~Restore() { platform::setUncaughtErrorHandler({}); }
    } restore;
    run(session().start());
    // Switched on after the start, so the refusal meets the removal at the timed end.
    store->refuseRemovals = true;
    clock.advance(600s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !reported.empty(); }));
    EXPECT_TRUE(reported.front().contains(QStringLiteral("could not remove the trace session's end")))
        << reported.front().toStdString();
    // The key could not be removed, so the session still counts as active and does not claim an
    // end the store doesn't know about.
    EXPECT_TRUE(session().active());
}

// A start and a stop that overlap run one after the other: the stop ends the session the start began.
TEST_F(TraceSession, aStartAndAStopThatOverlapTakeTurns) {
    setLevel(LogLevel::info);
    // Repeats the wiring of mount with another type of store. The fixture's store member still
    // points to the old one, so the checks below ask slow directly and not through stored().
    follow = {};
    container.reset();
    auto slow = std::make_shared<SlowStore>();
    auto key = std::make_shared<AppScaffoldMessengerKey>();
    key->attach(&messenger);
    container = std::make_unique<platform::ProviderContainer>(
        std::vector{platform::overrideWithValue(sharedPreferencesProvider,
                                                platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(slow)),
                    platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
                    platform::overrideWithValue(appScaffoldMessengerKeyProvider, key)},
        clock);
    follow = container->listen(traceSessionProvider, [](const auto&) {});
    setLevel(LogLevel::info);
    // The start is held up by the slow writes when the stop is called. If the two mixed, the stop
    // could finish first and leave the session running, or remove one key while the other was
    // still being written.
    auto starting = testsupport::probe(session().start());
    auto stopping = testsupport::probe(session().stop());
    ASSERT_TRUE(testsupport::waitUntil([&] { return starting->done && stopping->done; }));
    EXPECT_FALSE(starting->exception);
    EXPECT_FALSE(stopping->exception);
    EXPECT_FALSE(session().active());
    EXPECT_EQ(level(), LogLevel::info);
    EXPECT_FALSE(slow->getAs<QString>(kUntil));
    EXPECT_FALSE(slow->getAs<QString>(kLevelBefore));
    // Runs past the 600 s a session lasts, to show that no timer is left that would touch the
    // level again.
    clock.advance(700s);
    EXPECT_EQ(level(), LogLevel::info);
}

} // namespace
