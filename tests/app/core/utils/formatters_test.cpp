#include "core/utils/byte_formatter.h"
#include "core/utils/date_time_formatter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(ByteFormatter, UsesTheLargestUnitWithAtMostTwoDecimals) {
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const struct {
        qint64 bytes;
        QString size;
    } cases[] = {
        {0, u"0B"_s},
        {1023, u"1023B"_s},
        {1024, u"1KiB"_s},
        {1536, u"1.5KiB"_s},
        {1024 * 1024 - 1, u"1024KiB"_s}, // rounds at two decimals but stays in KiB
        {5LL * 1024 * 1024 * 1024 + 1024LL * 1024 * 1024 / 100, u"5.01GiB"_s},
        {3LL << 40, u"3TiB"_s},
        {1234567LL * 1024 * 1024, u"1.18TiB"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ByteFormatter::size(c.bytes, en), c.size) << c.bytes;

    EXPECT_EQ(ByteFormatter::speed(1536, en), u"1.5KiB/s"_s);
    EXPECT_EQ(ByteFormatter::sizeGB(512LL * 1024 * 1024, en), u"0.5GiB"_s);
    EXPECT_EQ(ByteFormatter::sizeOf(3LL << 29, 10LL << 30, en), u"1.5GiB / 10GiB"_s);
}

TEST(ByteFormatter, WritesNumbersInTheLocale) {
    const QLocale de(QLocale::German, QLocale::Germany);
    EXPECT_EQ(ByteFormatter::size(1536, de), u"1,5KiB"_s);
    EXPECT_EQ(ByteFormatter::size(1023LL * 1024 * 1024 * 1024 * 1024 + (1LL << 39), de), u"1023,5TiB"_s);
}

TEST(DateTimeFormatter, AbbreviatedDateAndTwentyFourHourTime) {
    const QDateTime at(QDate(2026, 12, 6), QTime(20, 5));
    EXPECT_EQ(DateTimeFormatter::format(at, QLocale(QLocale::English, QLocale::UnitedStates)), u"Dec 6, 2026 20:05"_s);
    const QString german = DateTimeFormatter::format(at, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_TRUE(german.startsWith(u"6. Dez"_s)) << german.toStdString();
    EXPECT_TRUE(german.endsWith(u"2026 20:05"_s)) << german.toStdString();
}

TEST(DateTimeFormatter, LeavesNoSeparatorOfTheDroppedWeekdayBehind) {
    const QDateTime at(QDate(2026, 12, 6), QTime(20, 5));
    const std::pair<QLocale, QString> cases[] = {
        {QLocale(QLocale::Arabic, QLocale::Egypt), u"d MMM yyyy"_s},
        {QLocale(QLocale::Urdu, QLocale::Pakistan), u"d MMM\u060C yyyy"_s},
        {QLocale(QLocale::Burmese, QLocale::Myanmar), u"yyyy- MMM d"_s},
        {QLocale(QLocale::English, QLocale::UnitedStates), u"MMM d, yyyy"_s},
    };
    for (const auto& [locale, pattern] : cases)
        EXPECT_EQ(DateTimeFormatter::format(at, locale),
                  locale.toString(at.date(), pattern) % u' ' % locale.toString(at.time(), u"HH:mm"_s))
            << locale.name().toStdString();
}

} // namespace
