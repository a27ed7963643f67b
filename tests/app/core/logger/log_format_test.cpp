/*
 * Follows a log record to its printed line: the level becomes a short name, the instant a local
 * time of day, and the stack trace an origin added after the message. Logger names are checked
 * separately, along with the category each one falls into. The origin cases use invented frames
 * placed under the app's source root, and one test captures a real trace to show that function,
 * file and line are available at all.
 */
#include "core/logger/log_category.h"
#include "core/logger/log_format.h"
#include "core/logger/logger.h"

#include <QDateTime>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using Frame = platform::StackTrace::Frame;

// The instant is built from local time because the printed time is local too, so the expected
// strings hold in any time zone. QDateTime stops at milliseconds, hence the microseconds are added
// separately as a remainder from 0 to 999.
LogInstant localInstant(int hour, int minute, int second, int millis, int micros) {
    const QDateTime local(QDate(2026, 3, 4), QTime(hour, minute, second, millis), Qt::LocalTime);
    return LogInstant(microseconds(local.toMSecsSinceEpoch() * 1000 + micros));
}

LogRecord formatRecordOf(LoggingLevel level, LogInstant time = localInstant(9, 5, 7, 12, 0)) {
    return {std::move(level), QStringLiteral("hello"), QStringLiteral("app.Home"), time, 0, std::nullopt, std::nullopt};
}

// Several levels share a short name, such as "finest" and "finer" for "trace". A level made up by
// the caller, here one with value 850, falls back to its own name in lower case.
TEST(LogLevelTest, ShortNameIsChosenByValue) {
    const std::vector<std::pair<LoggingLevel, QString>> cases{
        {LoggingLevel::all, "all"},      {LoggingLevel::finest, "trace"},         {LoggingLevel::finer, "trace"},
        {LoggingLevel::fine, "debug"},   {LoggingLevel::config, "debug"},         {LoggingLevel::info, "info"},
        {LoggingLevel::warning, "warn"}, {LoggingLevel::severe, "error"},         {LoggingLevel::shout, "fatal"},
        {LoggingLevel::off, "off"},      {LoggingLevel{"NOTICE", 850}, "notice"},
    };
    for (const auto& [level, shortName] : cases)
        EXPECT_EQ(level.shortName(), shortName) << level.name.toStdString();
}

TEST(LogLevelTest, NamesRoundTripAndUnknownNamesGiveNone) {
    for (const LoggingLevel& level : LoggingLevel::values())
        EXPECT_EQ(LoggingLevel::byName(level.name), level);
    // Names are matched with their case, so the lower-case spelling finds nothing.
    EXPECT_FALSE(LoggingLevel::byName(QStringLiteral("severe")).has_value());
}

// Microseconds are shown just when they are not zero: 12 ms alone print as .012, while 999 ms and
// 7 µs print as .999007.
TEST(LogFormatTest, TimeOfDayHasThreeOrSixFractionDigits) {
    EXPECT_EQ(formatRecord(formatRecordOf(LoggingLevel::info)), "09:05:07.012 [INFO] [app.Home] hello");
    EXPECT_EQ(formatRecord(formatRecordOf(LoggingLevel::warning, localInstant(23, 59, 59, 999, 7))),
              "23:59:59.999007 [WARN] [app.Home] hello");
}

TEST(LogFormatTest, AllAndOffShowTheirNames) {
    EXPECT_EQ(formatRecord(formatRecordOf(LoggingLevel::all)), "09:05:07.012 [ALL] [app.Home] hello");
    EXPECT_EQ(formatRecord(formatRecordOf(LoggingLevel::off)), "09:05:07.012 [OFF] [app.Home] hello");
}

// An empty origin means that no frame qualifies, and the message then stays as it was.
struct OriginCase {
    const char* name;
    QList<Frame> frames;
    std::optional<QString> origin;
};

class OriginTest : public ::testing::TestWithParam<OriginCase> {};

// Each case is checked twice: the origin alone, then the message of a record that carries the same
// trace, so that the two can't drift apart.
TEST_P(OriginTest, FirstAppFrameOutsideLoggingCode) {
    const OriginCase& c = GetParam();
    EXPECT_EQ(originOf(platform::StackTrace(c.frames)), c.origin);
    LogRecord record = formatRecordOf(LoggingLevel::severe);
    record.stackTrace = platform::StackTrace(c.frames);
    EXPECT_EQ(messageOf(record), c.origin ? u"hello  <-  " % *c.origin : QStringLiteral("hello"));
}

// A frame counts as the app's own by its path, so invented frames need the real source root in
// front.
QString appFile(const char* relative) {
    return appSourceRoot() + QString::fromUtf8(relative);
}

// In the first case the frame in core/logger is passed over and the next one wins, so the third is
// not used. Its name loses the outer spaces, the argument list and the trailing const, and its
// path shrinks to "notifier.cpp:42". Just the last argument list is cut: "operator()" keeps its
// own brackets, and a lambda keeps "start()" and "{lambda(int)#1}". The prefix for an unnamed
// namespace is dropped.
INSTANTIATE_TEST_SUITE_P(
    Frames, OriginTest,
    ::testing::Values(
        OriginCase{"skips_logging_code",
                   {{"Logger::error(QString const&)", appFile("core/logger/logger.cpp"), 60},
                    {" ConnectionNotifier::toggle(int) const ", appFile("features/connection/notifier.cpp"), 42},
                    {"Other::run()", appFile("features/other.cpp"), 7}},
                   QStringLiteral("ConnectionNotifier::toggle (notifier.cpp:42)")},
        OriginCase{"skips_frames_without_location_and_foreign_files",
                   {{"??", {}, 0},
                    {"QObject::event(QEvent*)", "/usr/include/qt6/QtCore/qobject.h", 10},
                    {"Repo::load", appFile("core/db/repo.cpp"), 3}},
                   QStringLiteral("Repo::load (repo.cpp:3)")},
        OriginCase{"no_app_frames", {{"main", "/work/tests/main.cpp", 5}, {"??", {}, 0}}, std::nullopt},
        OriginCase{"unnamed_namespace",
                   {{"(anonymous namespace)::parseLink(QString const&)", appFile("core/a/links.cpp"), 12}},
                   QStringLiteral("parseLink (links.cpp:12)")},
        OriginCase{"call_operator",
                   {{"Sorter::operator()(Item const&, Item const&) const", appFile("core/a/sort.cpp"), 8}},
                   QStringLiteral("Sorter::operator() (sort.cpp:8)")},
        OriginCase{"lambda_in_unnamed_namespace",
                   {{"(anonymous namespace)::start()::{lambda(int)#1}::operator()(int) const",
                     appFile("core/a/start.cpp"), 30}},
                   QStringLiteral("start()::{lambda(int)#1}::operator() (start.cpp:30)")},
        OriginCase{"empty_trace", {}, std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

// Must stay a real call, since the test below looks for this function's name among the frames.
[[gnu::noinline]] platform::StackTrace captureHere() {
    platform::StackTrace trace = platform::StackTrace::current();
    // Work after the call keeps this frame: an optimised build would otherwise jump to current() and leave it out.
    asm volatile("" ::: "memory");
    return trace;
}

// Every build type, optimised ones included, keeps the line tables that origins and crash traces need.
TEST(LogFormatTest, StackTracesCarryFunctionFileAndLine) {
    const platform::StackTrace trace = captureHere();
    const QList<Frame>& frames = trace.frames();
    // Searches all frames because the position of this one isn't fixed: frames of the capture
    // itself may come before it.
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const Frame& frame) {
        return frame.function.contains(QStringLiteral("captureHere")) &&
               frame.file.endsWith(QStringLiteral("log_format_test.cpp")) && frame.line > 0;
    })) << trace.toString().toStdString();
}

TEST(LogFormatTest, NoStackTraceGivesNoOrigin) {
    EXPECT_EQ(messageOf(formatRecordOf(LoggingLevel::severe)), "hello");
}

// The prefix tells the layer and the rest the source. The boot logger takes no name, and core
// loggers are also chosen by type, where "core" gives "core.core", the same name that coreLogger
// builds.
TEST(LoggerNamesTest, PrefixesByLayerAndCoreTypes) {
    EXPECT_EQ(appLogger(QStringLiteral("ConnectionNotifier")).name(), "app.ConnectionNotifier");
    EXPECT_EQ(infraLogger(QStringLiteral("PreferencesMigration")).name(), "infra.PreferencesMigration");
    EXPECT_EQ(coreLogger(QStringLiteral("core")).name(), "core.core");
    EXPECT_EQ(bootLogger().name(), "boot.bootstrap");
    EXPECT_EQ(coreLogFor(CoreLogType::service).name(), "core.service");
    EXPECT_EQ(coreLogFor(CoreLogType::config).name(), "core.config");
    EXPECT_EQ(coreLogFor(CoreLogType::core).name(), "core.core");
}

// The category depends on the part before the dot. "bootstrap" and "core" have no dot, so they
// count as app loggers, as does anything under "infra".
TEST(LogCategoryTest, CategoryByLoggerName) {
    const std::vector<std::pair<QString, LogCategory>> cases{
        {"boot.bootstrap", LogCategory::boot},  {"core.service", LogCategory::core}, {"app.uncaught", LogCategory::app},
        {"infra.HttpClient", LogCategory::app}, {"bootstrap", LogCategory::app},     {"core", LogCategory::app},
    };
    for (const auto& [name, category] : cases)
        EXPECT_EQ(logCategoryOf(name), category) << name.toStdString();
    // This takes the name of a category, not of a logger, so plain "core" is found here although
    // it is an app logger above.
    EXPECT_EQ(logCategoryByName(QStringLiteral("core")), LogCategory::core);
    EXPECT_EQ(logCategoryName(LogCategory::boot), "boot");
    EXPECT_FALSE(logCategoryByName(QStringLiteral("infra")).has_value());
}

} // namespace
