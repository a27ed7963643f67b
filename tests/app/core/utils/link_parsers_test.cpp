#include "core/router/app_router/app_redirect.h"
#include "core/utils/link_parsers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

void PrintTo(const LinkResult& link, std::ostream* os) {
    *os << link.toString().toStdString();
}

namespace {

struct LinkCase {
    const char* what;
    QString text;
    std::optional<LinkResult> expected;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.what;
}

class LinkParserCases : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkParserCases, ReadsTheLink) {
    EXPECT_EQ(LinkParser::parse(GetParam().text), GetParam().expected);
}

std::optional<LinkResult> link(const QString& name, const QString& url) {
    return LinkResult{name, url};
}

INSTANTIATE_TEST_SUITE_P(
    Examples, LinkParserCases,
    testing::Values(
        LinkCase{"a plain URL keeps its form and names the profile by its name parameter",
                 u"https://example.com/sub?token=abc&name=Work"_s,
                 link(u"Work"_s, u"https://example.com/sub?token=abc&name=Work"_s)},
        LinkCase{"blanks around the text are trimmed", u"  https://example.com/sub \n"_s,
                 link(QString(), u"https://example.com/sub"_s)},
        LinkCase{"user info stays in the URL", u"https://user:secret@example.com/sub"_s,
                 link(QString(), u"https://user:secret@example.com/sub"_s)},
        LinkCase{"a plus in a name is a blank", u"https://example.com/s?name=My+VPN"_s,
                 link(u"My VPN"_s, u"https://example.com/s?name=My+VPN"_s)},
        LinkCase{"own scheme: the url parameter, the fragment as name",
                 u"korvane://install-config?url=https%3A%2F%2Fexample.com%2Fsub%3Ftoken%3D1#Home"_s,
                 link(u"Home"_s, u"https://example.com/sub?token=1"_s)},
        LinkCase{"own scheme: a name parameter beats the fragment",
                 u"korvane://install-config?url=https%3A%2F%2Fexample.com%2Fsub&name=Office#Home"_s,
                 link(u"Office"_s, u"https://example.com/sub"_s)},
        LinkCase{"own scheme: an empty name parameter leaves the fragment",
                 u"korvane://install-config?url=https%3A%2F%2Fexample.com%2Fsub&name=#Home"_s,
                 link(u"Home"_s, u"https://example.com/sub"_s)},
        LinkCase{"own scheme: the subscription URL as the path, its query kept",
                 u"korvane://import/https://example.com/sub?token=1#Home"_s,
                 link(u"Home"_s, u"https://example.com/sub?token=1"_s)},
        LinkCase{"own scheme: the fragment name is decoded", u"korvane://import/https://example.com/a#My%20VPN"_s,
                 link(u"My VPN"_s, u"https://example.com/a"_s)},
        LinkCase{"a plain URL without a name parameter is named by its decoded fragment",
                 u"https://example.com/a#My%20VPN"_s, link(u"My VPN"_s, u"https://example.com/a#My%20VPN"_s)},
        LinkCase{"a foreign scheme with another host still needs its url parameter",
                 u"clash://install-config/https://example.com/c"_s, std::nullopt},
        LinkCase{"own scheme with nothing after it", u"korvane://"_s, std::nullopt},
        LinkCase{"own scheme with a host and no path", u"korvane://import"_s, std::nullopt},
        LinkCase{"own scheme with only a query and no url parameter", u"korvane://import?name=x"_s, std::nullopt},
        LinkCase{"own scheme without an authority", u"korvane:https://example.com/sub"_s, std::nullopt},
        LinkCase{"clash with url and no name", u"clash://install-config?url=https%3A%2F%2Fexample.com%2Fc"_s,
                 link(QString(), u"https://example.com/c"_s)},
        LinkCase{"clash without url", u"clash://install-config?name=x"_s, std::nullopt},
        LinkCase{"sing-box with url and name",
                 u"sing-box://import-remote-profile?url=https%3A%2F%2Fe.com%2Fs&name=My%20VPN"_s,
                 link(u"My VPN"_s, u"https://e.com/s"_s)},
        LinkCase{"foreign schemes are read in lower case", u"V2RAYNG://install?url=https%3A%2F%2Fe.com%2Fs"_s,
                 link(QString(), u"https://e.com/s"_s)},
        LinkCase{"a plain word", u"hello"_s, std::nullopt}, LinkCase{"the empty text", QString(), std::nullopt},
        LinkCase{"a vless share link", u"vless://0b1c@example.com:443?type=tcp&security=tls#Work"_s, std::nullopt},
        LinkCase{"a vmess share link", u"vmess://eyJhZGQiOiJleGFtcGxlLmNvbSJ9"_s, std::nullopt},
        LinkCase{"broken percent escapes in a parameter stay as written",
                 u"clash://install?url=https%3A%2F%2Fe.com%2Fs%zz"_s, link(QString(), u"https://e.com/s%zz"_s)},
        LinkCase{"a text beyond the length bound", u"https://example.com/"_s + QString(70000, u'a'), std::nullopt},
        // Escapes are decoded before names and URLs are checked: what a raw control character cannot do, its escape
        // cannot either.
        LinkCase{"a NUL escape in a fragment name is dropped", u"https://example.com/sub#Work%00Sub"_s,
                 link(u"WorkSub"_s, u"https://example.com/sub#Work%00Sub"_s)},
        LinkCase{"a line break and an escape in a name parameter are dropped",
                 u"https://example.com/sub?name=Wo%0Ark%1B"_s,
                 link(u"Work"_s, u"https://example.com/sub?name=Wo%0Ark%1B"_s)},
        LinkCase{"own scheme: control escapes in the fragment name are dropped",
                 u"korvane://import/https://example.com/sub#Ho%0D%0Ame"_s,
                 link(u"Home"_s, u"https://example.com/sub"_s)},
        LinkCase{"own scheme: a url parameter with a decoded line break is no link",
                 u"korvane://install-config?url=https%3A%2F%2Fexample.com%2Fsub%0AHost%3A%20x#Home"_s, std::nullopt},
        LinkCase{"foreign scheme: a url parameter with a decoded escape is no link",
                 u"clash://install-config?url=https%3A%2F%2Fe.com%2Fs%1B&name=x"_s, std::nullopt},
        LinkCase{"foreign scheme: a url parameter with a decoded NUL is no link",
                 u"sing-box://import-remote-profile?url=https%3A%2F%2Fe.com%2Fs%00x&name=x"_s, std::nullopt},
        LinkCase{"a right-to-left override in a fragment name is dropped",
                 u"https://example.com/sub#Official%E2%80%AEgnp.exe"_s,
                 link(u"Officialgnp.exe"_s, u"https://example.com/sub#Official%E2%80%AEgnp.exe"_s)},
        LinkCase{"isolates and marks in a name parameter are dropped",
                 u"clash://install-config?url=https%3A%2F%2Fe.com%2Fs&name=%E2%81%A6A%E2%81%A9%E2%80%8F%D8%9CB"_s,
                 link(u"AB"_s, u"https://e.com/s"_s)},
        LinkCase{"a name of bidi controls only is no name",
                 u"korvane://import/https://example.com/sub#%E2%80%AA%E2%80%AC"_s,
                 link(QString(), u"https://example.com/sub"_s)},
        LinkCase{"own scheme: a url parameter with a right-to-left override is no link",
                 u"korvane://install-config?url=https%3A%2F%2Fexample.com%2F%E2%80%AEfdp.exe"_s, std::nullopt},
        LinkCase{"a joiner that Persian names need stays", u"https://example.com/sub#%D9%85%DB%8C%E2%80%8C%D8%B4%D9%88%D8%AF"_s,
                 link(u"می‌شود"_s, u"https://example.com/sub#%D9%85%DB%8C%E2%80%8C%D8%B4%D9%88%D8%AF"_s)}));

// A control character anywhere inside is no link, whichever way the link would be read; blanks and line ends
// around it are trimmed as before.
TEST(LinkParser, LinksWithControlCharactersAreRefused) {
    const QString plain = u"https://example.com/sub?name=Work"_s;
    const QString own = u"korvane://import/https://example.com/sub#Home"_s;
    const QString foreign = u"clash://install-config?url=https%3A%2F%2Fexample.com%2Fc&name=x"_s;
    for (const QString& good : {plain, own, foreign}) {
        ASSERT_TRUE(LinkParser::parse(good)) << good.toStdString();
        EXPECT_TRUE(LinkParser::parse(u"\r\n "_s + good + u"\t\r\n"_s)) << good.toStdString();
        for (const char16_t control : {u'\0', u'\r', u'\n', u'\t', u'\x1b', u'\x7f', u'\x85', u'\x9b'}) {
            for (const qsizetype at : {qsizetype(10), good.size() - 2}) {
                QString bad = good;
                bad.insert(at, QChar(control));
                EXPECT_EQ(LinkParser::parse(bad), std::nullopt)
                    << good.toStdString() << " with " << int(control) << " at " << at;
            }
        }
    }
}

TEST(LinkParser, DeepOnAnOwnLinkWithAnEmptyPathGivesNoResult) {
    EXPECT_EQ(LinkParser::deep(u"korvane://"_s), std::nullopt);
    EXPECT_EQ(LinkParser::deep(u"korvane://host#name"_s), std::nullopt);
}

TEST(LinkParser, SimpleReadsOnlyPlainUrls) {
    EXPECT_EQ(LinkParser::simple(u"korvane://import/https://example.com/sub"_s), std::nullopt);
    EXPECT_EQ(LinkParser::simple(u"ftp://files.example.org/x"_s), link(QString(), u"ftp://files.example.org/x"_s));
}

TEST(LinkParser, TheShareLinkCarriesTheNameAsFragment) {
    EXPECT_EQ(LinkParser::generateSubShareLink(u"https://example.com/sub?token=1#old"_s, u"My VPN"_s),
              u"https://example.com/sub?token=1#My%20VPN"_s);
    EXPECT_EQ(LinkParser::generateSubShareLink(u"https://example.com/sub"_s, u"100% #1"_s),
              u"https://example.com/sub#100%25%20%231"_s);
    EXPECT_EQ(LinkParser::generateSubShareLink(QString(), u"x"_s), QString());
    // What is shared reads back as the same subscription and name, whatever the name holds.
    const QString shared = LinkParser::generateSubShareLink(u"https://example.com/sub?name=Work"_s, u"Work"_s);
    EXPECT_EQ(LinkParser::parse(shared), link(u"Work"_s, shared));
    for (const QString& name : {u"Linked Sub"_s, u"100% #1"_s, u"دفتر ۲"_s, u"a+b&c=d"_s}) {
        const QString link = LinkParser::generateSubShareLink(u"https://example.com/sub?token=1"_s, name);
        ASSERT_TRUE(LinkParser::parse(link)) << link.toStdString();
        EXPECT_EQ(LinkParser::parse(link)->name, name) << link.toStdString();
    }
}

// A subscription URL that names itself: the link carries the profile's name in its name parameter as well, and
// only that parameter changes.
TEST(LinkParser, AShareLinkOfAUrlWithItsOwnNameReadsBackWithTheProfilesName) {
    struct Case {
        const char16_t* url;
        const char16_t* name;
        const char16_t* shared;
    };
    const Case cases[] = {
        {u"https://example.com/sub?token=1&name=Work", u"Home", u"https://example.com/sub?token=1&name=Home#Home"},
        {u"https://example.com/sub?name=Work&token=a%2Bb", u"دفتر ۲",
         u"https://example.com/sub?name=%D8%AF%D9%81%D8%AA%D8%B1%20%DB%B2&token=a%2Bb#%D8%AF%D9%81%D8%AA%D8%B1%20%DB%B2"},
        {u"https://example.com/sub?name=A&x=1&name=B", u"a+b&c=d",
         u"https://example.com/sub?name=a%2Bb%26c%3Dd&x=1&name=a%2Bb%26c%3Dd#a+b&c=d"},
        {u"https://example.com/sub?n%61me=Work", u"Home", u"https://example.com/sub?name=Home#Home"},
        // Already the profile's name: the URL stays byte for byte.
        {u"https://example.com/sub?name=Work+Place&t=1", u"Work Place", u"https://example.com/sub?name=Work+Place&t=1#Work%20Place"},
        // Names that are read as none are left alone.
        {u"https://example.com/sub?name&t=1", u"Home", u"https://example.com/sub?name&t=1#Home"},
    };
    for (const auto& c : cases) {
        const QString url = QString::fromUtf16(c.url);
        const QString name = QString::fromUtf16(c.name);
        const QString shared = LinkParser::generateSubShareLink(url, name);
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(shared, QString::fromUtf16(c.shared));
        const auto back = LinkParser::parse(shared);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->name, name);
        EXPECT_EQ(back->url, shared);
    }
}

// Every link scheme the program answers to, with the host "import": the router hands it to the import, and the
// import reads the subscription and its decoded name from it, by path or by "url" parameter.
TEST(LinkParser, EveryImportSchemeReachesTheSameImport) {
    ASSERT_EQ(deepLinkSchemes.size(), 8);
    for (const QString& scheme : deepLinkSchemes) {
        const QStringList texts{
            scheme + u"://import/https://example.com/sub?token=1#Linked%20Sub"_s,
            scheme + u"://import?url=https%3A%2F%2Fexample.com%2Fsub%3Ftoken%3D1#Linked%20Sub"_s,
            scheme.toUpper() + u"://import/https://example.com/sub?token=1#Linked%20Sub"_s};
        for (const QString& text : texts) {
            SCOPED_TRACE(text.toStdString());
            platform::RouteState state;
            state.location = *platform::RouteLocation::parse(u"/home"_s);
            state.matchedLocation = u"/home"_s;
            QString pending = text;
            const auto decision = appRedirect(state, true, true, pending);
            EXPECT_EQ(decision.location, std::optional<QString>(u"/home"_s));
            EXPECT_EQ(decision.importLink, std::optional<QString>(text));
            EXPECT_EQ(LinkParser::parse(text), link(u"Linked Sub"_s, u"https://example.com/sub?token=1"_s));
        }
    }
}

} // namespace
