/*
 * Provokes failures that nothing handles and checks that they end up as records of the logger
 * app.uncaught and as files in the app_crashes folder. The fixture's tests cause them through a
 * detached coroutine, a Qt message or a direct call to the hooks, then read back both the
 * in-memory ring and the folder. The last test builds its own logging, to see what Qt messages do
 * once the hooks are gone.
 */
#include "async/delay.h"
#include "async/detached.h"
#include "core/logger/error_hooks.h"
#include "fake_clock.h"
#include "temp_dir.h"

#include <QDir>
#include <QLoggingCategory>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

class ErrorHooksTest : public ::testing::Test {
protected:
    ErrorHooksTest() {
        logging.start();
        EXPECT_TRUE(logging.openCrashStore(dir.path()));
    }

    QList<LogRecord> uncaught() {
        QList<LogRecord> result;
        for (const auto& record : logging.ring().view(std::nullopt, LoggingLevel::all)) {
            if (record.loggerName == u"app.uncaught")
                result << record;
        }
        return result;
    }

    QStringList crashTexts() const {
        return QDir(dir.filePath(QStringLiteral("app_crashes"))).entryList(QDir::Files);
    }

    // Order matters: members are destroyed in reverse, so the hooks go before the logging they
    // refer to, and the folder goes last.
    QTemporaryDir dir = testsupport::makeTempDir();
    LogRoot root;
    Logging logging{root};
    ErrorHooks hooks{logging};
};

QCoro::Task<void> failLater(platform::Clock& clock) {
    co_await platform::delay(clock, 5ms);
    throw std::runtime_error("nobody awaited me");
}

TEST_F(ErrorHooksTest, aFailedDetachedTaskIsLoggedAsUncaughtWithACrashText) {
    testsupport::FakeClock clock;
    platform::startDetached(failLater(clock));
    // The task is suspended in its 5 ms delay until this call; the ring is read right after it,
    // without waiting on an event loop.
    clock.advance(5ms);
    const auto records = uncaught();
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records.front().message.endsWith(u"Error: nobody awaited me")) << records.front().message.toStdString();
    EXPECT_EQ(records.front().level, LoggingLevel::severe);
    EXPECT_EQ(crashTexts().size(), 1);
}

TEST_F(ErrorHooksTest, criticalToolkitMessagesAreToolkitErrorsAndWarningsAreNot) {
    qWarning("only a warning");
    EXPECT_TRUE(uncaught().isEmpty());
    qCritical("painter not active");
    // The warning left nothing, so the one record expected here must come from qCritical.
    const auto records = uncaught();
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records.front().message.startsWith(u"Qt error in default")) << records.front().message.toStdString();
    EXPECT_TRUE(records.front().message.endsWith(u": painter not active")) << records.front().message.toStdString();
    EXPECT_EQ(crashTexts().size(), 1);
}

TEST_F(ErrorHooksTest, anErrorForwardedByTheEngineIsUncaught) {
    EXPECT_TRUE(hooks.uncaughtError(platform::Error::of(std::logic_error("thrown in a key handler"))));
    ASSERT_EQ(uncaught().size(), 1);
    EXPECT_EQ(crashTexts().size(), 1);
}

TEST(ErrorHooks, goingAwayRestoresTheDefaultHandling) {
    LogRoot root;
    Logging logging(root);
    logging.start();
    { ErrorHooks hooks(logging); }
    qCritical("after the hooks");
    EXPECT_TRUE(logging.ring().view(std::nullopt, LoggingLevel::severe).isEmpty());
}

} // namespace
