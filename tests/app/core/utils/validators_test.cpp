/*
 * Feeds tables of text to the input validators and to outsideName, one parameterised test per row.
 * A Case carries a function pointer and the wanted answer, so a single test body serves different
 * validators and the suites differ only in their rows. The second table works the same way for
 * cleaned names, comparing strings instead of booleans.
 */
#include "core/utils/validators.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Case {
    const char* validator;
    // A plain function pointer, so a validator must have exactly this signature to be listed.
    bool (*check)(const QString&);
    QString input;
    bool expected;
};

// GoogleTest finds this overload through the namespace of Case and uses it to describe a failed
// row. Without it the row would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.validator << "(\"" << c.input.toStdString() << "\")";
}

class Validators : public testing::TestWithParam<Case> {};

// A match on part of the text is not enough. "8080\n" is refused, for instance, although $ in a
// regular expression can match before a final line break.
TEST_P(Validators, MatchTheWholeText) {
    EXPECT_EQ(GetParam().check(GetParam().input), GetParam().expected);
}

// The name is turned into text and its address taken from the same argument, so the printed
// validator is the one that was called.
#define CASE(fn, input, expected)                                                                                      \
    Case {                                                                                                             \
#fn, &fn, input, expected                                                                                      \
    }

// A single port runs from 1 to 65535 without leading zeros. The range form is stricter at the top,
// as 65001 is refused there, but it accepts ends in falling order such as 9000:80.
INSTANTIATE_TEST_SUITE_P(
    Ports, Validators,
    testing::Values(CASE(isPort, u"1"_s, true), CASE(isPort, u"65535"_s, true), CASE(isPort, u"0"_s, false),
                    CASE(isPort, u"65536"_s, false), CASE(isPort, u"080"_s, false), CASE(isPort, u"8080\n"_s, false),
                    CASE(isPort, u" 80"_s, false), CASE(isPortOrPortRange, u"80"_s, true),
                    CASE(isPortOrPortRange, u"1:65000"_s, true), CASE(isPortOrPortRange, u"9000:80"_s, true),
                    CASE(isPortOrPortRange, u"65001"_s, false), CASE(isPortOrPortRange, u"80:"_s, false),
                    CASE(isPortOrPortRange, u"1:2:3"_s, false)));

// The prefix length is optional, but a slash must be followed by one. It can't exceed the bits of
// the address: 33 is too many for IPv4 and 129 for IPv6. A leading zero, as in /024, and a zone
// such as %eth0 are refused.
INSTANTIATE_TEST_SUITE_P(Addresses, Validators,
                         testing::Values(CASE(isIpCidr, u"10.0.0.0/24"_s, true), CASE(isIpCidr, u"fd00::/8"_s, true),
                                         CASE(isIpCidr, u"8.8.8.8"_s, true), CASE(isIpCidr, u"::/0"_s, true),
                                         CASE(isIpCidr, u"10.0.0.0/33"_s, false),
                                         CASE(isIpCidr, u"10.0.0.0/024"_s, false),
                                         CASE(isIpCidr, u"1.2.3.4/5/6"_s, false), CASE(isIpCidr, u"300.1.1.1"_s, false),
                                         CASE(isIpCidr, u"1.2.3.4.5/8"_s, false),
                                         CASE(isIpCidr, u"fd00::/129"_s, false), CASE(isIpCidr, u"10.0.0/8"_s, false),
                                         CASE(isIpCidr, u"10.0.0.0/"_s, false),
                                         CASE(isIpCidr, u"fe80::1%eth0"_s, false),
                                         CASE(isIpCidr, u"example.com"_s, false)));

// Spaces around a URL and capitals in its scheme are accepted, a line break inside it is not.
// isUrl and isDomain both refuse a bare localhost. isDomainSuffix is looser: it takes a single
// label such as cn, one leading dot and an underscore, which isDomain refuses.
INSTANTIATE_TEST_SUITE_P(
    Names, Validators,
    testing::Values(CASE(isUrl, u"  HTTPS://Example.COM/path?q=1  "_s, true),
                    CASE(isUrl, u"http://user:pw@10.0.0.1:8080/x"_s, true), CASE(isUrl, u"https://пример.рф"_s, true),
                    CASE(isUrl, u"example.com"_s, false), CASE(isUrl, u"ws://example.com"_s, false),
                    CASE(isUrl, u"http://localhost"_s, false), CASE(isUrl, u"http://exa_mple.com"_s, false),
                    CASE(isUrl, u"http://example.abcdefghijklmnopqrstuvwxyz"_s, true),
                    CASE(isUrl, u"http://a-b-c.d-e.example.com"_s, true), CASE(isUrl, u"ftp://1.2.3.4:21"_s, true),
                    CASE(isUrl, u"http://a--b.com"_s, false), CASE(isUrl, u"http://-a.com"_s, false),
                    CASE(isUrl, u"http://a-.com"_s, false), CASE(isUrl, u"http://example.com\nx"_s, false),
                    CASE(isUrl, u"http://a:b:c@example.com"_s, true), CASE(isUrl, u"http://@example.com"_s, false),
                    CASE(isDomain, u"Example.COM"_s, true), CASE(isDomain, u"a.b.cd"_s, true),
                    CASE(isDomain, u"localhost"_s, false), CASE(isDomain, u"example.c"_s, false),
                    CASE(isDomain, u"under_score.com"_s, false), CASE(isDomainSuffix, u".example.com"_s, true),
                    CASE(isDomainSuffix, u"cn"_s, true), CASE(isDomainSuffix, u"my_host.io"_s, true),
                    CASE(isDomainSuffix, u"..com"_s, false), CASE(isDomainSuffix, u"example."_s, false)));

// A path must be absolute and end in a file name. Spaces are fine in folder names, but "bad .exe"
// is refused for the one before its extension.
INSTANTIATE_TEST_SUITE_P(Processes, Validators,
                         testing::Values(CASE(isProcessPath, u"C:\\Program Files\\App\\app.EXE"_s, true),
                                         CASE(isProcessPath, u"/usr/bin/curl"_s, true),
                                         CASE(isProcessPath, u"/Applications/Some App.app/Contents/MacOS/app"_s, true),
                                         CASE(isProcessPath, u"/usr/bin/"_s, false),
                                         CASE(isProcessPath, u"usr/bin/curl"_s, false),
                                         CASE(isProcessPath, u"C:\\app\\bad .exe"_s, false),
                                         CASE(isProcessName, u"curl"_s, true), CASE(isProcessName, u"App.exe"_s, true),
                                         CASE(isProcessName, u"dir\\app"_s, false), CASE(isProcessName, u""_s, false)));

#undef CASE

} // namespace

namespace {

struct NameCase {
    const char* what;
    QString input;
    QString expected;
};

// Prints the rule and not the input, whose control and direction characters would otherwise end up
// in the test output.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.what;
}

class OutsideNames : public testing::TestWithParam<NameCase> {};

TEST_P(OutsideNames, LoseControlAndBidiCharacters) {
    EXPECT_EQ(outsideName(GetParam().input), GetParam().expected);
}

// Only the characters themselves are taken out, not what follows them: of \x1b[2J the text [2J
// remains. The _s literal takes its length from the array, so the NUL in the second row doesn't
// end the input. U+200C stays while U+200E and U+200F go, so the removed marks can't be widened to
// one range that includes it.
INSTANTIATE_TEST_SUITE_P(
    Examples, OutsideNames,
    testing::Values(
        NameCase{"a plain name stays", u"Work VPN"_s, u"Work VPN"_s},
        NameCase{"NUL, line breaks, tab and escape go", u"Wo\0rk\r\n\t\x1b[2J"_s, u"Work[2J"_s},
        NameCase{"DEL and C1 go", u"A\x7f\x85\x9b"_s + u"B"_s, u"AB"_s},
        NameCase{"a right-to-left override cannot turn the rest around", u"Official \u202Egnp.exe"_s,
                 u"Official gnp.exe"_s},
        NameCase{"every embedding and override goes", u"\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee"_s, u"abcde"_s},
        NameCase{"isolates go", u"\u2066a\u2067b\u2068c\u2069"_s, u"abc"_s},
        NameCase{"the marks go", u"\u200Ea\u200Fb\u061Cc"_s, u"abc"_s},
        NameCase{"Persian letters and the zero-width non-joiner stay", u"می\u200Cشود ۲"_s, u"می\u200Cشود ۲"_s},
        NameCase{"flags and other emoji stay", u"🇩🇪 Frankfurt ⚡"_s, u"🇩🇪 Frankfurt ⚡"_s},
        NameCase{"a name of such characters only is empty", u"\u202E\u2066\n"_s, QString()}));

} // namespace
