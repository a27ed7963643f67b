/*
 * Checks the decoding of raw bytes into text and the reading of text out of a ZIP archive,
 * comparing whole results so that one lost or extra character fails. Literal byte strings drive
 * the first function, while the archive tests pass on the bytes of prepared files from
 * UTILS_FIXTURES_DIR.
 */
#include "core/utils/text_decoding.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(DecodeTextBytes, DropsOneLeadingByteOrderMarkAndReplacesMalformedBytes) {
    // One mark is removed, not a run of them: two marks before x leave U+FEFF and x. The literal
    // with \xFF is split before b because a hex escape swallows the hex digits after it.
    const std::pair<QByteArray, QString> cases[] = {
        {"\xEF\xBB\xBFhi"_ba, u"hi"_s},
        {"\xEF\xBB\xBF"_ba, u""_s},
        {"\xEF\xBB\xBF\xEF\xBB\xBFx"_ba, u"\uFEFFx"_s},
        {"a\xFF"_ba
         "b"_ba,
         u"a\uFFFDb"_s},
        {"\xD0\xBF\xD1\x80\xD0\xB8"_ba, u"при"_s},
        {QByteArray(), u""_s},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(decodeTextBytes(bytes), text) << bytes.toHex().toStdString();

    // A sequence cut off at the end of the data is replaced, not dropped.
    EXPECT_TRUE(decodeTextBytes("ab\xE2\x82"_ba).startsWith(u"ab\uFFFD"_s));
    EXPECT_TRUE(decodeTextBytes("\xEF\xBB"_ba).startsWith(u"\uFFFD"_s));
}

TEST(ReadZipText, JoinsTheTextFilesAndSkipsFoldersResourceForksAndLargeFiles) {
    QFile fixture(QStringLiteral(UTILS_FIXTURES_DIR "/profiles.zip"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString expected =
        u"{\"outbounds\": []}"_s % u"\n#===\n" % u"vless://host\uFFFD" % u"\n#===\n" % QString(256 * 1024, u'y');
    EXPECT_EQ(readZipText(fixture.readAll()), expected);
}

QByteArray fixtureBytes(const QString& name) {
    QFile fixture(QStringLiteral(UTILS_FIXTURES_DIR "/") + name);
    return fixture.open(QIODevice::ReadOnly) ? fixture.readAll() : QByteArray();
}

// Small archives of many highly compressed entries: 16 entries of 256 KiB fill the 4 MiB limit exactly.
TEST(ReadZipText, ReadsUpToTheTotalLimitAndRefusesAnArchiveThatExpandsBeyondIt) {
    const QByteArray atCap = fixtureBytes(u"at_total_cap.zip"_s);
    const QByteArray overCap = fixtureBytes(u"over_total_cap.zip"_s);
    ASSERT_LT(atCap.size(), 10'000);
    ASSERT_LT(overCap.size(), 10'000);

    // 16 entries of 262,144 characters make 4,194,304, and the 15 separators of 6 characters
    // between them add 90. The separators therefore don't count towards the limit.
    EXPECT_EQ(readZipText(atCap).size(), 16 * 256 * 1024 + 15 * 6);
    EXPECT_EQ(readZipText(overCap), QString());
}

TEST(ReadZipText, EmptyForBytesThatAreNoArchive) {
    EXPECT_EQ(readZipText("vless://not-an-archive"_ba), QString());
    EXPECT_EQ(readZipText(QByteArray()), QString());
    EXPECT_EQ(readZipText("PK\x03\x04garbage"_ba), QString());
}

} // namespace
