/*
 * Tests the path from a log record to the error reporting client. Two filters judge the record's
 * error: one decides whether it may leave any trace, the other whether an event may be sent. The
 * handler applies the first and then, by level, captures an event, adds a breadcrumb or ignores
 * the record; the before-send hook applies the second and blanks the user data. The small failure
 * classes stand for the marker combinations that the filters tell apart.
 */
#include "core/analytics/error_report_mapping.h"
#include "core/analytics/error_report_sink.h"
#include "core/model/failure.h"
#include "core/model/http_request_error.h"
#include "recording_error_report_client.h"
#include "wait.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

using analyticstest::RecordingErrorReportClient;

// Carries the error that caused it, so that the filters can look through the wrapper at the cause.
// The stack trace is left empty.
class Unexpected : public Failure, public UnexpectedFailure {
public:
    explicit Unexpected(std::exception_ptr error)
        : UnexpectedFailure(std::move(error), {}) {}
    Presentation present(const Translations&) const override { return {}; }
    QString toString() const override { return u"Sample.unexpected()"_s; }
};
class Expected : public Failure, public ExpectedFailure {
public:
    Presentation present(const Translations&) const override { return {}; }
    QString toString() const override { return u"Sample.cancelledByUser()"_s; }
};
// Expected, yet worth a trace: it may be logged as a breadcrumb but must not be sent as an event.
class Measured : public Failure, public ExpectedMeasuredFailure {
public:
    Presentation present(const Translations&) const override { return {}; }
    QString toString() const override { return u"Sample.missingVpnPermission()"_s; }
};
// Has no marker, and is therefore treated like an ordinary error.
class Plain : public Failure {
public:
    Presentation present(const Translations&) const override { return {}; }
    QString toString() const override { return u"Sample.plain()"_s; }
};

// Builds the exception pointer from the static type E without a throw at the call site. Each call
// passes the concrete type, so the filters can still recognise it.
template <typename E> std::exception_ptr thrown(E error) {
    return std::make_exception_ptr(std::move(error));
}

// The wrapped cases show that the cause decides. A measured failure on its own may be logged, but
// inside an unexpected failure it may be neither logged nor sent. A wrapper around nothing passes
// both filters, as does a record without an error.
TEST(ErrorReportFilters, DecideWhatMayBeLoggedAndSent) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool canLog;
        bool canSend;
    };
    const HttpErrorCause socket{HttpErrorCause::Type::socket, u"Connection refused"_s};
    const HttpErrorCause handshake{HttpErrorCause::Type::handshake, u"Handshake error"_s};
    const HttpErrorCause protocol{HttpErrorCause::Type::protocol, u"Invalid HTTP response"_s};
    const Case cases[] = {
        {"nothing", nullptr, true, true},
        {"plain error", thrown(std::runtime_error("boom")), true, true},
        {"failure without marker", thrown(Plain()), true, true},
        {"http error", thrown(HttpRequestError(HttpRequestError::Kind::badResponse)), false, false},
        {"socket error", thrown(socket), false, false},
        {"tls handshake error", thrown(handshake), false, false},
        {"http protocol error", thrown(protocol), false, false},
        {"expected", thrown(Expected()), false, false},
        {"expected measured", thrown(Measured()), true, false},
        {"unexpected wrapping http error", thrown(Unexpected(thrown(HttpRequestError()))), false, false},
        {"unexpected wrapping nothing", thrown(Unexpected(nullptr)), true, true},
        {"unexpected wrapping plain error", thrown(Unexpected(thrown(std::runtime_error("x")))), true, true},
        {"unexpected wrapping measured", thrown(Unexpected(thrown(Measured()))), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canLogEvent(c.error), c.canLog) << c.name;
        EXPECT_EQ(canSendEvent(c.error), c.canSend) << c.name;
    }
}

// Several logging levels share one report level, for example the three finest all become debug.
// Levels outside the known set, such as a custom one with value 950, have no report level and are
// not rounded to a neighbour.
TEST(ErrorReportMapping, LevelsByValue) {
    const std::pair<LoggingLevel, std::optional<QString>> cases[] = {
        {LoggingLevel::finest, u"debug"_s}, {LoggingLevel::finer, u"debug"_s},
        {LoggingLevel::fine, u"debug"_s},   {LoggingLevel::config, u"info"_s},
        {LoggingLevel::info, u"info"_s},    {LoggingLevel::warning, u"warning"_s},
        {LoggingLevel::severe, u"error"_s}, {LoggingLevel::shout, u"fatal"_s},
        {LoggingLevel::all, std::nullopt},  {LoggingLevel{u"CUSTOM"_s, 950}, std::nullopt},
    };
    for (const auto& [level, expected] : cases)
        EXPECT_EQ(toReportLevel(level), expected) << level.name.toStdString();
}

class RecordHandlerTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingErrorReportClient> client = std::make_shared<RecordingErrorReportClient>();
    // Grows with each record made, so records within a test have distinct sequence numbers.
    qint64 sequence = 0;

    // All records share one fixed instant, which lets the breadcrumb test compare the timestamp
    // exactly.
    LogRecord record(const LoggingLevel& level, std::optional<platform::Error> error = std::nullopt) {
        return {level,      u"something happened"_s, u"app.Sample"_s, LogInstant(std::chrono::seconds(1767268800)),
                sequence++, std::move(error),        std::nullopt};
    }
    // Runs pending events after handling, so that the checks also see work the handler or client
    // has queued.
    void handled(const LogRecord& r) {
        handleRecordForReport(r, client);
        QCoreApplication::processEvents();
    }
};

// The three counts separate the stages: events are handed to the client, sent ones also pass the
// before-send hook, and breadcrumbs are the trail. A severe measured failure gives 1, 0, 0,
// because it may be logged but is dropped before sending. A severe HTTP error gives 0, 0, 0,
// because the first filter already stops it.
TEST_F(RecordHandlerTest, SortsRecordsIntoEventsAndTrailEntries) {
    struct Case {
        const char* name;
        LoggingLevel level;
        std::optional<platform::Error> error;
        size_t events;
        size_t sent;
        size_t breadcrumbs;
    };
    // The client is not started through the controller here, so the hook is set by hand; the sent
    // count depends on it.
    ErrorReportOptions options;
    options.beforeSend = reportBeforeSend;
    client->options = options;
    const Case cases[] = {
        {"warning without error", LoggingLevel::warning, std::nullopt, 0, 0, 1},
        {"info", LoggingLevel::info, std::nullopt, 0, 0, 1},
        {"config is ignored", LoggingLevel::config, std::nullopt, 0, 0, 0},
        {"fine is ignored", LoggingLevel::fine, std::nullopt, 0, 0, 0},
        {"severe http error is filtered", LoggingLevel::severe, platform::Error::of(HttpRequestError()), 0, 0, 0},
        {"severe measured is captured then dropped", LoggingLevel::severe, platform::Error::of(Measured()), 1, 0, 0},
        {"info measured is a trail entry", LoggingLevel::info, platform::Error::of(Measured()), 0, 0, 1},
        {"warning expected leaves nothing", LoggingLevel::warning, platform::Error::of(Expected()), 0, 0, 0},
        {"shout is an event only", LoggingLevel::shout, std::nullopt, 1, 1, 0},
        {"severe plain error is sent", LoggingLevel::severe, platform::Error::of(std::runtime_error("x")), 1, 1, 0},
    };
    for (const Case& c : cases) {
        // One client serves all cases, so its lists are emptied to keep the counts per case.
        client->captured.clear();
        client->sent.clear();
        client->breadcrumbs.clear();
        handled(record(c.level, c.error));
        EXPECT_EQ(client->captured.size(), c.events) << c.name;
        EXPECT_EQ(client->sent.size(), c.sent) << c.name;
        EXPECT_EQ(client->breadcrumbs.size(), c.breadcrumbs) << c.name;
    }
}

TEST_F(RecordHandlerTest, AWarningBecomesABreadcrumbWithLoggerAndSequenceOnly) {
    handled(record(LoggingLevel::warning));
    ASSERT_EQ(client->breadcrumbs.size(), 1U);
    const Breadcrumb& crumb = client->breadcrumbs[0];
    EXPECT_EQ(crumb.message, u"something happened"_s);
    EXPECT_EQ(crumb.category, u"log"_s);
    EXPECT_EQ(crumb.type, u"debug"_s);
    EXPECT_EQ(crumb.level, u"warning"_s);
    EXPECT_EQ(crumb.timestamp, QDateTime::fromSecsSinceEpoch(1767268800, Qt::UTC));
    // With no error in the record, the data holds just the logger name and the sequence number, in
    // this order.
    ASSERT_EQ(crumb.data.size(), 2U);
    EXPECT_EQ(crumb.data[0].first, u"LogRecord.loggerName"_s);
    EXPECT_EQ(crumb.data[0].second.toString(), u"app.Sample"_s);
    EXPECT_EQ(crumb.data[1].first, u"LogRecord.sequenceNumber"_s);
}

// Looks at the captured event, before any hook could change it. The logger name has a field of its
// own here, so unlike in a breadcrumb, the extra data holds only the sequence number.
TEST_F(RecordHandlerTest, AFatalRecordBecomesAnEventWithItsFields) {
    handled(record(LoggingLevel::shout, platform::Error::of(std::runtime_error("broken"))));
    ASSERT_EQ(client->captured.size(), 1U);
    const ReportEvent& event = client->captured[0];
    EXPECT_EQ(event.level, u"fatal"_s);
    EXPECT_EQ(event.logger, u"app.Sample"_s);
    EXPECT_EQ(event.message, u"something happened"_s);
    // Must stop the test when empty, since the next line dereferences it.
    ASSERT_TRUE(event.throwable);
    EXPECT_EQ(event.throwable->message(), u"broken"_s);
    ASSERT_EQ(event.extra.size(), 1U);
    EXPECT_EQ(event.extra[0].first, u"LogRecord.sequenceNumber"_s);
}

TEST(ReportBeforeSend, DropsWhatMayNotBeSentAndBlanksTheUser) {
    ReportEvent event;
    event.message = u"m"_s;
    event.user = ReportUser{u"alice"_s, u"a@example.org"_s, u"10.0.0.1"_s};
    const auto kept = reportBeforeSend(event, {});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->user, (ReportUser{QString(), QString(), u"0.0.0.0"_s}));
    EXPECT_EQ(kept->message, u"m"_s);

    // The same event is now refused only because of its error: an HTTP error may not be sent, so
    // the hook returns no event.
    event.throwable = platform::Error::of(HttpRequestError());
    EXPECT_FALSE(reportBeforeSend(event, {}));
}

} // namespace
