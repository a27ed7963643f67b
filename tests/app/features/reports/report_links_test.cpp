#include "features/crash_report/data/report_links.h"
#include "features/crash_report/data/telegram_report_link.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

TelegramReportFields fields(QString version, QString osVersion = u"14.2.1"_s) {
    return {u"mac"_s, std::move(osVersion), std::move(version), u"dmg"_s, u"b"_s, u"en"_s, u"x64"_s};
}

QString decoded(const QString& payload) {
    return QString::fromUtf8(QByteArray::fromBase64(payload.toLatin1(), QByteArray::Base64UrlEncoding));
}

TEST(TelegramPayload, fitsInto64Characters) {
    // 44 characters of fields give 59 of Base64url, with every field.
    EXPECT_EQ(telegram_report::fitPayload(fields(u"123"_s)), u"b3M9bWFjO292PTE0LjIuMTt2PTEyMztwbT1kbWc7dD1iO2w9ZW47YT14NjQ"_s);
    EXPECT_EQ(telegramReportLink(fields(u"123"_s)).toString(),
              u"https://t.me/quillmarsh_bot?start=b3M9bWFjO292PTE0LjIuMTt2PTEyMztwbT1kbWc7dD1iO2w9ZW47YT14NjQ"_s);

    struct Case {
        QString version;
        QString osVersion;
        QString joined;
    };
    const Case cases[] = {
        // 48 characters: exactly 64, kept whole.
        {u"1234567"_s, u"14.2.1"_s, u"os=mac;ov=14.2.1;v=1234567;pm=dmg;t=b;l=en;a=x64"_s},
        // 49 characters: 66, so the architecture goes first.
        {u"12345678"_s, u"14.2.1"_s, u"os=mac;ov=14.2.1;v=12345678;pm=dmg;t=b;l=en"_s},
        // Then the language, then the system version from its end: 14.2.1, 14.2., 14.2 fits.
        {QString(20, u'9'), u"14.2.1"_s, u"os=mac;ov=14.2;v=99999999999999999999;pm=dmg;t=b"_s},
        // Never os, v, pm or t: the payload may stay too long.
        {QString(40, u'9'), u"14.2.1"_s, u"os=mac;v=9999999999999999999999999999999999999999;pm=dmg;t=b"_s},
        // A version text without digits gives no ov field.
        {u"123"_s, u""_s, u"os=mac;v=123;pm=dmg;t=b;l=en;a=x64"_s},
    };
    for (const auto& c : cases) {
        const QString payload = telegram_report::fitPayload(fields(c.version, c.osVersion));
        EXPECT_EQ(decoded(payload), c.joined) << c.version.toStdString();
        EXPECT_FALSE(payload.contains(u'='));
    }
    EXPECT_EQ(telegram_report::fitPayload(fields(u"1234567"_s)).size(), 64);
}

TEST(TelegramPayload, cleansAndDropsFields) {
    auto f = fields(u"1 2/3"_s);
    f.languageCode = u"فا"_s; // only removed characters: the field goes
    f.arch = std::nullopt;
    EXPECT_EQ(decoded(telegram_report::encode(f)), u"os=mac;ov=14.2.1;v=123;pm=dmg;t=b"_s);
    EXPECT_EQ(telegram_report::versionNumberIn(u"Debian GNU/Linux 12 (bookworm)"_s), u"12"_s);
    EXPECT_EQ(telegram_report::versionNumberIn(u"Version 14.2.1.7 (Build 23C71)"_s), u"14.2.1"_s);
    EXPECT_EQ(telegram_report::versionNumberIn(u"rolling"_s), u""_s);
    EXPECT_EQ(telegram_report::packageMode(Release::appStore, InstallKind::linuxDeb), u"appstore"_s);
    EXPECT_EQ(telegram_report::packageMode(Release::general, InstallKind::linuxDeb), u"deb"_s);
    EXPECT_EQ(telegram_report::packageMode(Release::general, InstallKind::linuxAppImage), u"appimage"_s);
    EXPECT_EQ(telegram_report::packageMode(Release::general, InstallKind::linuxOther), u"other"_s);
}

TEST(IssueLink, goldenLinks) {
    const CrashExcerpt crash{u"panic: nil map"_s, u"panic: nil map\n\ngoroutine 1 [running]:"_s};
    EXPECT_EQ(report_links::githubIssueUrl(std::nullopt, u"  It drops.\nEvery hour & more  "_s, u"Debian 12"_s,
                                           u"Linux"_s, u"1.4.0 (140) general"_s)
                  .toString(QUrl::FullyEncoded),
              u"https://github.com/Dunmoral/quillmarsh/issues/new?template=bug_report.yaml&title=%5BBug%5D%3A+It+drops."
              u"&platform=Linux&os=Debian+12&version=1.4.0+%28140%29+general&problem=It+drops.%0AEvery+hour+%26+more"
              u"&additional=Diagnostics+report%3A%0A"_s);
    EXPECT_EQ(report_links::githubIssueUrl(crash, u""_s, u"Debian 12"_s, std::nullopt, std::nullopt)
                  .toString(QUrl::FullyEncoded),
              u"https://github.com/Dunmoral/quillmarsh/issues/new?template=bug_report.yaml"
              u"&title=%5BCrash%5D%3A+panic%3A+nil+map&os=Debian+12&problem=Korvane+crashed%3A+panic%3A+nil+map"
              u"&logs=panic%3A+nil+map%0A%0Agoroutine+1+%5Brunning%5D%3A&additional=Diagnostics+report%3A%0A"_s);
}

TEST(IssueLink, titleAndProblemAreCut) {
    const auto query = [](const QString& description, std::optional<CrashExcerpt> crash = std::nullopt) {
        return QUrlQuery(report_links::githubIssueUrl(crash, description, u"x"_s, std::nullopt, std::nullopt));
    };
    const auto value = [](const QUrlQuery& q, const char* key) {
        return q.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded).replace(u'+', u' ');
    };
    EXPECT_EQ(value(query(QString(80, u'a')), "title"), u"[Bug]: "_s + QString(80, u'a'));
    EXPECT_EQ(value(query(QString(81, u'a')), "title"), u"[Bug]: "_s + QString(80, u'a') + u"…"_s);
    const QString long1501 = QString(10, u'b') + u'\n' + QString(1490, u'c');
    EXPECT_EQ(value(query(long1501), "problem"), long1501.left(1500) + u"…"_s);
    EXPECT_EQ(value(query(long1501), "title"), u"[Bug]: "_s + QString(10, u'b'));
    // A cut never parts a surrogate pair: the emoji at the limit goes whole.
    const QString emoji = u"\U0001F600"_s;
    EXPECT_EQ(value(query(QString(79, u'a') + emoji + u"z"_s), "title"), u"[Bug]: "_s + QString(79, u'a') + u"…"_s);
    const auto empty = query(u"   "_s);
    EXPECT_EQ(value(empty, "title"), u"[Bug]: "_s);
    EXPECT_FALSE(empty.hasQueryItem(u"problem"_s));
    EXPECT_FALSE(empty.hasQueryItem(u"logs"_s));
}

TEST(MailLink, goldenLinkAndBody) {
    const CrashExcerpt crash{u"boom"_s, u"boom\nat x"_s};
    EXPECT_EQ(report_links::mailBody(u"  It drops  "_s, crash), u"It drops\n\n---\n\nboom\nat x"_s);
    EXPECT_EQ(report_links::mailBody(u""_s, crash), u"boom\nat x"_s);
    EXPECT_EQ(report_links::mailBody(u" "_s, std::nullopt), u""_s);
    EXPECT_EQ(report_links::mailLink(u"Quillmarsh problem report"_s, u"a b+c&d\nü"_s).toString(QUrl::FullyEncoded),
              u"mailto:support@quillmarsh.app?subject=Quillmarsh%20problem%20report&body=a%20b%2Bc%26d%0A%C3%BC"_s);
}

} // namespace
