#include "features/crash_report/data/report_scrubber.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

TEST(ReportScrubber, takesOutAddressesDomainsAndKeys) {
    struct Case {
        QString line;
        QString scrubbed;
        // What must be gone afterwards.
        QStringList secrets;
    };
    const Case cases[] = {
        {u"dial tcp 203.0.113.7:443: i/o timeout"_s, u"dial tcp <ip>:443: i/o timeout"_s, {u"203.0.113.7"_s}},
        {u"outbound [2001:db8::1]:8443 failed"_s, u"outbound [<ip>]:8443 failed"_s, {u"2001:db8::1"_s}},
        {u"from fe80::1%eth0 and ::ffff:192.0.2.1"_s, u"from <ip> and <ip>"_s, {u"fe80"_s, u"192.0.2.1"_s}},
        {u"full 2001:0db8:0000:0000:0000:ff00:0042:8329 end"_s, u"full <ip> end"_s, {u"8329"_s}},
        {u"resolve edge.example.com via dns.google"_s, u"resolve <domain> via <domain>"_s,
         {u"example"_s, u"google"_s}},
        {u"sni=cdn.my-server.ir host=xn--mgbh0a.xn--mgba3a4f16a"_s, u"sni=<domain> host=<domain>"_s,
         {u"my-server"_s, u"xn--"_s}},
        {u"GET https://alice:s3cr3t@sub.example.org/path?token=abc123"_s,
         u"GET https://<user>@<domain>/path?token=<key>"_s, {u"alice"_s, u"s3cr3t"_s, u"abc123"_s, u"example"_s}},
        {u"vless://0b7c3a1e-9f2d-4c5b-8a6e-1d2f3a4b5c6d@198.51.100.4:443?sni=a.example.net"_s,
         u"vless://<user>@<ip>:443?sni=<domain>"_s, {u"0b7c3a1e"_s, u"198.51.100.4"_s}},
        {u"uuid: 0b7c3a1e-9f2d-4c5b-8a6e-1d2f3a4b5c6d"_s, u"uuid: <key>"_s, {u"0b7c3a1e"_s}},
        {u"private_key=\"yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\""_s, u"private_key=\"<key>\""_s,
         {u"yAnz5TF"_s}},
        {u"peer key yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk= up"_s, u"peer key <key> up"_s, {u"yAnz5TF"_s}},
        {u"\"password\": \"hunter2\", \"port\": 8080"_s, u"\"password\": \"<key>\", \"port\": 8080"_s, {u"hunter2"_s}},
        {u"Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.payload"_s, u"Authorization: <key>"_s, {u"eyJhbG"_s}},
        {u"-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBg\n-----END PRIVATE KEY----- done"_s, u"<key> done"_s,
         {u"MIIEvQ"_s}},
        // What is not a secret stays.
        {u"2026-12-17 03:46:23.123 INFO app.AppUpdater: checking for update"_s,
         u"2026-12-17 03:46:23.123 INFO app.AppUpdater: checking for update"_s, {}},
        {u"core.service restarted after 1.5s, version 1.4.0, mac aa:bb:cc:dd:ee:ff"_s,
         u"core.service restarted after 1.5s, version 1.4.0, mac aa:bb:cc:dd:ee:ff"_s, {}},
        {u"not an address 999.1.1.1"_s, u"not an address 999.1.1.1"_s, {}},
    };
    for (const auto& c : cases) {
        const QString out = report_scrubber::scrub(c.line);
        EXPECT_EQ(out, c.scrubbed) << c.line.toStdString();
        for (const auto& secret : c.secrets)
            EXPECT_FALSE(out.contains(secret)) << secret.toStdString() << " left in " << out.toStdString();
    }
}

// Every address form, whatever punctuation follows or surrounds it.
TEST(ReportScrubber, addressesAmongPunctuation) {
    const std::pair<QString, QString> cases[] = {
        {u"to 2001:db8::1."_s, u"to <ip>."_s},
        {u"to 2001:db8::1, then"_s, u"to <ip>, then"_s},
        {u"(2001:db8::1)"_s, u"(<ip>)"_s},
        {u"via fe80::1%eth0."_s, u"via <ip>."_s},
        {u"bound ::1."_s, u"bound <ip>."_s},
        {u"mapped ::ffff:192.0.2.1."_s, u"mapped <ip>."_s},
        {u"at [2001:db8::1]:443."_s, u"at [<ip>]:443."_s},
        {u"\"2001:db8::2\";"_s, u"\"<ip>\";"_s},
        {u"peer 2001:db8::1: refused"_s, u"peer <ip>: refused"_s},
        {u"dial fe80::1:"_s, u"dial <ip>:"_s},
        {u"from fe80::1%eth0: reset"_s, u"from <ip>: reset"_s},
        {u"bound ::1:, retrying"_s, u"bound <ip>:, retrying"_s},
        {u"to 2001:db8::1.Retrying"_s, u"to <ip>.Retrying"_s},
        {u"mapped ::ffff:192.0.2.1: closed"_s, u"mapped <ip>: closed"_s},
        {u"lookup fe80::1:zone"_s, u"lookup <ip>:zone"_s},
        {u"at 12:30:45: done"_s, u"at 12:30:45: done"_s},
        {u"to 203.0.113.7."_s, u"to <ip>."_s},
        {u"to 203.0.113.7, then"_s, u"to <ip>, then"_s},
        {u"'203.0.113.7':80;"_s, u"'<ip>':80;"_s},
        {u"host edge.example.com."_s, u"host <domain>."_s},
        {u"(edge.example.com:443),"_s, u"(<domain>:443),"_s},
    };
    for (const auto& [line, scrubbed] : cases)
        EXPECT_EQ(report_scrubber::scrub(line), scrubbed) << line.toStdString();
}

// A lone surrogate half (a cut made elsewhere) would make every pattern fail and leave the text as it came.
TEST(ReportScrubber, aLoneSurrogateHalfDoesNotStopIt) {
    for (const char16_t half : {u'\xD83D', u'\xDE00'}) {
        const QString line = u"to 203.0.113.7 "_s + QChar(half) + u" sni=edge.example.com"_s;
        EXPECT_EQ(report_scrubber::scrub(line), u"to <ip> \uFFFD sni=<domain>"_s);
    }
    EXPECT_EQ(report_scrubber::scrub(u"ok \U0001F600 10.0.0.1"_s), u"ok \U0001F600 <ip>"_s);
}

TEST(ReportScrubber, bytesAndLargeInput) {
    EXPECT_EQ(report_scrubber::scrubUtf8("to 10.0.0.1 \xff ok"), QByteArray("to <ip> \xef\xbf\xbd ok"));
    // A megabyte of log lines is scrubbed whole.
    const QString line = u"connect 192.0.2.44:443 sni=video.example.com ok\n"_s;
    const QString out = report_scrubber::scrub(line.repeated(20000));
    EXPECT_FALSE(out.contains(u"192.0.2.44"_s));
    EXPECT_FALSE(out.contains(u"example"_s));
    EXPECT_EQ(out.count(u"<ip>"_s), 20000);
}

} // namespace
