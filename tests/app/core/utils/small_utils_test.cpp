#include "core/utils/ip_mask.h"
#include "core/utils/process_cpu_time.h"
#include "core/utils/proxy_secret.h"
#include "core/utils/text_direction.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(ObscureIp, KeepsTheEndsAndMasksTheMiddle) {
    const std::pair<QString, QString> cases[] = {
        {u"1.2.3.4"_s, u"1.*.*.4"_s},
        {u"2001:db8::1"_s, u"2001:***::*"_s},
        {u"fe80::1ff:fe23:4567:890a"_s, u"fe80::***:****:****:****"_s},
        {u"localhost"_s, u"*.*.*.*"_s},
        {u""_s, u"*.*.*.*"_s},
    };
    for (const auto& [address, masked] : cases)
        EXPECT_EQ(obscureIp(address), masked) << address.toStdString();
}

TEST(ProxySecret, TwoGroupsOfFourFromTheUnambiguousAlphabet) {
    const QString alphabet = u"ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789"_s;
    QSet<QString> secrets;
    QSet<QChar> used;
    for (int i = 0; i < 300; ++i) {
        const QString secret = generateProxySecret();
        ASSERT_EQ(secret.size(), 9);
        ASSERT_EQ(secret[4], u'-');
        for (qsizetype k = 0; k < secret.size(); ++k) {
            if (k == 4)
                continue;
            ASSERT_TRUE(alphabet.contains(secret[k])) << secret.toStdString();
            used.insert(secret[k]);
        }
        secrets.insert(secret);
    }
    EXPECT_EQ(secrets.size(), 300);
    EXPECT_EQ(used.size(), alphabet.size()); // 2400 draws reach every character
}

TEST(ProcessCpuTime, GrowsWithWork) {
    const auto before = processCpuTime();
    ASSERT_TRUE(before.has_value());
    volatile double sink = 0;
    for (int i = 0; i < 20'000'000; ++i)
        sink = sink + i * 0.5;
    const auto after = processCpuTime();
    ASSERT_TRUE(after.has_value());
    EXPECT_GT(*after, *before);
}

TEST(TextDirection, RightToLeftWhenMoreThanFortyPercentOfStrongWordsAre) {
    const std::pair<QString, Qt::LayoutDirection> cases[] = {
        {u"hello world"_s, Qt::LeftToRight},
        {u"سلام دنیا"_s, Qt::RightToLeft},
        {u"שלום world 123"_s, Qt::RightToLeft},     // 1 of 2 strong words
        {u"שלום big world 123"_s, Qt::LeftToRight}, // 1 of 3
        {u"(שלום) 42"_s, Qt::RightToLeft},          // punctuation before the first letter
        {u"123 456"_s, Qt::LeftToRight},
        {u""_s, Qt::LeftToRight},
    };
    for (const auto& [text, direction] : cases)
        EXPECT_EQ(textDirection(text), direction) << text.toStdString();
    EXPECT_EQ(inputTextDirection(QString()), std::nullopt);
    EXPECT_EQ(inputTextDirection(u"مرحبا"_s), Qt::RightToLeft);
}

} // namespace
