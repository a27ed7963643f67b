/*
 * Checks small value types and one file reader without a container or a store. OptionalRange is
 * taken through its text, display and JSON forms, and regions and log levels through their names
 * and labels. The battery test writes a folder of small text files, one per attribute, and changes
 * it step by step between readings.
 */
#include "core/model/optional_range.h"
#include "core/model/region_presentation.h"
#include "core/utils/system_battery_monitor.h"
#include "features/log/model/log_level.h"
#include "gen/translations.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// parse() and tryParse() must agree on what is valid. parse() tells two failures apart by
// exception type, while tryParse() answers nullopt for both.
TEST(OptionalRangeTest, parsesItsTextForm) {
    enum class Outcome { range, invalidRange, formatError };
    // A single number fills the minimum. Too many parts, as in "1-2-3", is an invalid range, while
    // a missing or non-numeric part, as in "5-" or "a-3", is a format error. The order of the
    // bounds is not checked, so "30-10" is kept as it is. The last row is the largest signed
    // 64-bit number.
    const struct {
        const char* text;
        // Matters for empty text alone: "a-3" fails even with true.
        bool allowEmpty;
        Outcome outcome;
        OptionalRange range;
    } cases[] = {
        {"10-30", false, Outcome::range, {10, 30}},
        {"5", false, Outcome::range, {5, std::nullopt}},
        {"", true, Outcome::range, {}},
        {"", false, Outcome::formatError, {}},
        {"1-2-3", false, Outcome::invalidRange, {}},
        {"5-", false, Outcome::formatError, {}},
        {"-5", false, Outcome::formatError, {}},
        {"30-10", false, Outcome::range, {30, 10}},
        {"a-3", true, Outcome::formatError, {}},
        {"9223372036854775807", false, Outcome::range, {9223372036854775807LL, std::nullopt}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        switch (c.outcome) {
        case Outcome::range:
            EXPECT_EQ(OptionalRange::parse(text, c.allowEmpty), c.range) << c.text;
            EXPECT_EQ(OptionalRange::tryParse(text, c.allowEmpty), c.range) << c.text;
            break;
        case Outcome::invalidRange:
            // Written out instead of EXPECT_THROW because the message is checked too. The handler
            // for RangeFormatError stands first, so that the wrong kind of error is reported even
            // if the broader handler would also accept it.
            try {
                OptionalRange::parse(text, c.allowEmpty);
                ADD_FAILURE() << c.text;
            } catch (const RangeFormatError&) {
                ADD_FAILURE() << c.text;
            } catch (const std::invalid_argument& error) {
                EXPECT_EQ(QString::fromUtf8(error.what()), u"Invalid range: " + text);
            }
            EXPECT_EQ(OptionalRange::tryParse(text, c.allowEmpty), std::nullopt);
            break;
        case Outcome::formatError:
            EXPECT_THROW(OptionalRange::parse(text, c.allowEmpty), RangeFormatError) << c.text;
            EXPECT_EQ(OptionalRange::tryParse(text, c.allowEmpty), std::nullopt);
            break;
        }
    }
}

TEST(OptionalRangeTest, formatsPresentsAndReadsBack) {
    const Translations texts;
    EXPECT_EQ(OptionalRange({10, 30}).format(), "10-30");
    // A maximum alone is written as a bare number, and parse() reads a bare number as the minimum,
    // so this shape does not come back the same through its text.
    EXPECT_EQ(OptionalRange({std::nullopt, 7}).format(), "7");
    EXPECT_EQ(OptionalRange().format(), "");
    EXPECT_EQ(OptionalRange().present(texts), "Not set");
    EXPECT_EQ(OptionalRange({10, 30}).present(texts), "10-30");
    EXPECT_EQ(OptionalRange({10, 30}).toString(), "OptionalRange(min: 10, max: 30)");
    EXPECT_EQ(OptionalRange({10, std::nullopt}).toString(), "OptionalRange(min: 10, max: null)");
    for (const OptionalRange range : {OptionalRange{10, 30}, OptionalRange{5, std::nullopt}})
        EXPECT_EQ(OptionalRangeJsonConverter::fromJson(OptionalRangeJsonConverter::toJson(range)), range);
    // A null string is a valid stored form and means that no bound is set.
    EXPECT_EQ(OptionalRangeJsonConverter::fromJson(QString()), OptionalRange());
    // The same number as minimum and as maximum makes two different ranges, so the hash must
    // depend on which bound holds it.
    EXPECT_NE(qHash(OptionalRange{1, std::nullopt}), qHash(OptionalRange{std::nullopt, 1}));
}

TEST(RegionTest, presentsItsLabelWithAndWithoutTheCode) {
    const Translations texts;
    // present() adds the region's code in brackets, while presentName() gives the label alone.
    EXPECT_EQ(present(Region::ir, texts), "Iran (ir)");
    EXPECT_EQ(presentName(Region::ir, texts), "Iran");
    EXPECT_EQ(presentName(Region::cn, texts), "China");
    EXPECT_EQ(presentName(Region::tr, texts), "Türkiye");
    EXPECT_EQ(presentName(Region::other, texts), "Other");
    EXPECT_EQ(toString(Region::br), "Region.br");
}

TEST(LogLevelTest, offersTraceToErrorOnly) {
    EXPECT_EQ(logLevelChoices(),
              (QList<LogLevel>{LogLevel::trace, LogLevel::debug, LogLevel::info, LogLevel::warn, LogLevel::error}));
    // panic and fatal are not among the choices offered, yet they remain valid levels with names
    // that can be read and written.
    EXPECT_EQ(enumByName<LogLevel>(QStringLiteral("panic")), LogLevel::panic);
    EXPECT_EQ(enumName(LogLevel::fatal), "fatal");
    EXPECT_EQ(toString(LogLevel::warn), "LogLevel.warn");
}

// Writes one file per attribute and ends each value with a newline, so the reader has to trim it.
// Files not named in the map stay as they are. A failed ASSERT leaves this helper but not the
// calling test.
void writeSupply(const QDir& root, const QString& name, const QMap<QString, QString>& attributes) {
    ASSERT_TRUE(root.mkpath(name));
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        QFile file(root.filePath(name + u'/' + it.key()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(it.value().toUtf8() + '\n');
    }
}

TEST(PowerSupplyTest, theFirstBatteryCountsAndNoBatteryIsUnknown) {
    const auto dir = testsupport::makeTempDir();
    const QDir root(dir.path());
    EXPECT_EQ(readPowerSupplies(dir.path()).state, BatteryState::unknown);
    writeSupply(root, QStringLiteral("AC"), {{QStringLiteral("type"), QStringLiteral("Mains")}});
    // A mains supply is present now, but it is not a battery, so the state stays unknown and there
    // is no level.
    EXPECT_EQ(readPowerSupplies(dir.path()).state, BatteryState::unknown);
    EXPECT_EQ(readPowerSupplies(dir.path()).level, std::nullopt);

    writeSupply(root, QStringLiteral("BAT0"),
                {{QStringLiteral("type"), QStringLiteral("Battery")},
                 {QStringLiteral("status"), QStringLiteral("Discharging")},
                 {QStringLiteral("capacity"), QStringLiteral("4")}});
    const PowerSupplyReading reading = readPowerSupplies(dir.path());
    EXPECT_EQ(reading.state, BatteryState::discharging);
    EXPECT_EQ(reading.level, 4);

    const struct {
        const char* status;
        BatteryState state;
    } statuses[] = {{"Charging", BatteryState::charging},
                    {"Full", BatteryState::full},
                    {"Not charging", BatteryState::connectedNotCharging},
                    {"Unknown", BatteryState::unknown}};
    for (const auto& s : statuses) {
        // Replaces the status file alone. The type written earlier stays in place, which is why
        // BAT0 still counts as a battery; mkpath() also succeeds when the folder exists.
        writeSupply(root, QStringLiteral("BAT0"), {{QStringLiteral("status"), QString::fromUtf8(s.status)}});
        EXPECT_EQ(readPowerSupplies(dir.path()).state, s.state) << s.status;
    }
}

} // namespace
