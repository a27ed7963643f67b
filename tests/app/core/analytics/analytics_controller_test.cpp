/*
 * Tests the switch that turns error reporting on and off, from the stored preference to the
 * reporting client. A fresh container holds the controller, an in-memory store, a private log root
 * and a recording client. Each switch is a coroutine that the helpers run to its end through the
 * event loop; the tests then compare the controller's state, the stored choice and the attached
 * sink, which must agree after success and after failure. Log calls on the private root show
 * whether records really reach the client.
 */
#include "core/analytics/analytics_controller.h"
#include "core/analytics/error_report_sink.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "recording_error_report_client.h"
#include "task_probe.h"
#include "wait.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using analyticstest::RecordingErrorReportClient;

// Gives a void task a result value so that it can be probed like the others. An exception from the
// awaited task passes through, which is how a failed switch becomes visible.
QCoro::Task<int> run(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return 0;
}

class AnalyticsControllerTest : public ::testing::Test {
protected:
    // The sink's attachment is not held by the fixture, so it would outlast a test that ends with
    // analytics on and leak into the next one.
    void TearDown() override { detachErrorReportSink(); }

    // Can be called again within a test to start over with other stored values. It waits for the
    // controller's first value, because the state is still loading until then.
    void makeContainer(QMap<QString, StoredValue> values = {}) {
        store = std::make_shared<MemoryKeyValueStore>(std::move(values));
        container = std::make_unique<platform::ProviderContainer>(std::vector{
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
            platform::overrideWithValue(errorReportClientProvider, std::shared_ptr<ErrorReportClient>(client)),
            platform::overrideWithValue(errorReportLogRootProvider, &root),
        });
        const auto first = testsupport::probe(container->future(analyticsControllerProvider));
        ASSERT_TRUE(testsupport::waitUntil([&] { return first->done; }));
    }

    AnalyticsController& controller() { return container->notifier(analyticsControllerProvider); }
    platform::AsyncValue<bool> state() { return container->read(analyticsControllerProvider); }
    // Empty means that the key was never written, which differs from a stored false.
    std::optional<bool> stored() const {
        const auto value = store->get(AnalyticsController::preferenceKey);
        return value ? std::optional<bool>(std::get<bool>(*value)) : std::nullopt;
    }

    // Runs a switch to its end; answers whether it failed.
    bool failed(QCoro::Task<void> task) {
        const auto result = testsupport::probe(run(std::move(task)));
        EXPECT_TRUE(testsupport::waitUntil([&] { return result->done; }));
        return result->exception != nullptr;
    }

    // Old entries are cleared first, so the result counts only this record. Events are processed
    // before counting because delivery to the client may be queued.
    int breadcrumbsAfterOneInfo() {
        client->breadcrumbs.clear();
        Logger(u"app.Sample"_s, &root).info(u"hello"_s);
        QCoreApplication::processEvents();
        return static_cast<int>(client->breadcrumbs.size());
    }

    // Declared before the container, so the log root outlives the providers that hold its address.
    LogRoot root;
    std::shared_ptr<RecordingErrorReportClient> client = std::make_shared<RecordingErrorReportClient>();
    std::shared_ptr<MemoryKeyValueStore> store;
    std::unique_ptr<platform::ProviderContainer> container;
};

TEST_F(AnalyticsControllerTest, StartsWithTheStoredChoiceAndReportsNothingWhileOff) {
    makeContainer();
    EXPECT_EQ(state().value(), false);
    EXPECT_FALSE(isErrorReportSinkAttached());
    EXPECT_EQ(breadcrumbsAfterOneInfo(), 0);

    // A stored true is taken over as the initial state without any call to enable.
    makeContainer({{u"enable_analytics"_s, true}});
    EXPECT_EQ(state().value(), true);
}

TEST_F(AnalyticsControllerTest, EnablingStoresAttachesOneSinkAndStartsTheClientSilently) {
    makeContainer();
    EXPECT_FALSE(failed(controller().enableAnalytics()));
    EXPECT_EQ(state().value(), true);
    EXPECT_EQ(stored(), true);
    EXPECT_TRUE(isErrorReportSinkAttached());
    ASSERT_TRUE(client->options);
    EXPECT_EQ(client->options->endpoint, QString());
    EXPECT_FALSE(client->options->debug);
    EXPECT_EQ(client->options->serverName, QString());
    EXPECT_TRUE(client->options->attachThreads);
    EXPECT_DOUBLE_EQ(client->options->tracesSampleRate, 0.2);
    EXPECT_EQ(client->options->integrations, QStringList{u"LoggingIntegration"_s});
    EXPECT_TRUE(client->options->beforeSend);

    // Enabling again must not add a second sink: one info record then still gives one breadcrumb,
    // where two sinks would give two.
    EXPECT_FALSE(failed(controller().enableAnalytics()));
    EXPECT_EQ(breadcrumbsAfterOneInfo(), 1);

    EXPECT_FALSE(failed(controller().disableAnalytics()));
    EXPECT_EQ(state().value(), false);
    EXPECT_EQ(stored(), false);
    EXPECT_FALSE(isErrorReportSinkAttached());
    EXPECT_EQ(breadcrumbsAfterOneInfo(), 0);
}

TEST_F(AnalyticsControllerTest, AFailedEnableReturnsToOffAndTakesTheNextCall) {
    makeContainer();
    client->failInit = true;
    EXPECT_TRUE(failed(controller().enableAnalytics()));
    EXPECT_EQ(state().value(), false);
    // The store began empty, so a stored false, rather than no value, shows that the failed
    // attempt wrote the off state back.
    EXPECT_EQ(stored(), false);
    EXPECT_FALSE(isErrorReportSinkAttached());

    client->failInit = false;
    EXPECT_FALSE(failed(controller().enableAnalytics()));
    EXPECT_EQ(state().value(), true);
    EXPECT_TRUE(isErrorReportSinkAttached());
}

// Mirror of the failed enable: when closing the client fails, state, store and sink all remain on,
// so they still agree with each other and a later disable can succeed.
TEST_F(AnalyticsControllerTest, AFailedDisableReturnsToOnAndTakesTheNextCall) {
    makeContainer();
    ASSERT_FALSE(failed(controller().enableAnalytics()));
    client->failClose = true;
    EXPECT_TRUE(failed(controller().disableAnalytics()));
    EXPECT_EQ(state().value(), true);
    EXPECT_EQ(stored(), true);
    EXPECT_TRUE(isErrorReportSinkAttached());

    client->failClose = false;
    EXPECT_FALSE(failed(controller().disableAnalytics()));
    EXPECT_EQ(state().value(), false);
}

TEST_F(AnalyticsControllerTest, TheSinkNeverLogsFromInsideALoggingCall) {
    makeContainer();
    ASSERT_FALSE(failed(controller().enableAnalytics()));
    int records = 0;
    // Listens on the same root as the sink. Two log calls must give exactly two records; a sink
    // that logged while handling one would raise the count. The returned handle is kept for the
    // whole test.
    const auto counter = root.listen([&](const LogRecord&) { ++records; });
    Logger logger(u"app.Sample"_s, &root);
    logger.info(u"one"_s);
    logger.severe(u"two"_s, platform::Error::of(std::runtime_error("x")));
    QCoreApplication::processEvents();
    EXPECT_EQ(records, 2);
    // The info record becomes the breadcrumb and the severe one the sent event; neither produces
    // both.
    EXPECT_EQ(client->breadcrumbs.size(), 1U);
    EXPECT_EQ(client->sent.size(), 1U);
}

} // namespace
