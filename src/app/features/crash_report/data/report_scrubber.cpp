#include "features/crash_report/data/report_scrubber.h"

#include "core/utils/text_cut.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>

namespace report_scrubber {

namespace {

using Re = QRegularExpression;

const QString ip = QStringLiteral("<ip>");
const QString domain = QStringLiteral("<domain>");
const QString key = QStringLiteral("<key>");

// Replaces every match for which replacement gives a text; a none keeps the match.
template <typename F>
QString replaceEach(const QString& text, const Re& pattern, F replacement) {
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        const std::optional<QString> with = replacement(match);
        if (!with)
            continue;
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += *with;
        last = match.capturedEnd();
    }
    if (last == 0)
        return text;
    out += QStringView(text).mid(last);
    return out;
}

const QSet<QString>& genericTopLevelDomains() {
    static const QSet<QString> names{
        QStringLiteral("com"),    QStringLiteral("net"),     QStringLiteral("org"),     QStringLiteral("info"),
        QStringLiteral("biz"),    QStringLiteral("app"),     QStringLiteral("dev"),     QStringLiteral("xyz"),
        QStringLiteral("top"),    QStringLiteral("site"),    QStringLiteral("online"),  QStringLiteral("club"),
        QStringLiteral("pro"),    QStringLiteral("cloud"),   QStringLiteral("tech"),    QStringLiteral("store"),
        QStringLiteral("shop"),   QStringLiteral("live"),    QStringLiteral("link"),    QStringLiteral("fun"),
        QStringLiteral("space"),  QStringLiteral("website"), QStringLiteral("vip"),     QStringLiteral("work"),
        QStringLiteral("life"),   QStringLiteral("world"),   QStringLiteral("network"), QStringLiteral("digital"),
        QStringLiteral("email"),  QStringLiteral("page"),    QStringLiteral("edu"),     QStringLiteral("gov"),
        QStringLiteral("mil"),    QStringLiteral("int"),     QStringLiteral("mobi"),    QStringLiteral("name"),
        QStringLiteral("local"),  QStringLiteral("lan"),     QStringLiteral("internal"), QStringLiteral("arpa"),
        QStringLiteral("onion"),  QStringLiteral("host"),    QStringLiteral("icu"),     QStringLiteral("today"),
        QStringLiteral("news"),   QStringLiteral("blog"),    QStringLiteral("media"),   QStringLiteral("services"),
        QStringLiteral("systems"), QStringLiteral("zone"),   QStringLiteral("one"),     QStringLiteral("run"),
        QStringLiteral("cfd"),    QStringLiteral("sbs"),     QStringLiteral("lol"),     QStringLiteral("monster"),
        QStringLiteral("click"),  QStringLiteral("help"),    QStringLiteral("global"),  QStringLiteral("asia"),
        QStringLiteral("google"), QStringLiteral("microsoft"), QStringLiteral("apple"), QStringLiteral("amazon"),
    };
    return names;
}

bool isTopLevelDomain(const QString& label) {
    const QString lower = label.toLower();
    if (lower.size() == 2)
        return true; // every two-letter name may be a country's
    return genericTopLevelDomains().contains(lower);
}

bool looksLikeToken(QStringView text) {
    bool digit = false;
    bool letter = false;
    for (const QChar c : text) {
        digit |= c.isDigit();
        letter |= c.isLetter();
    }
    return digit && letter;
}

QString scrubKeys(QString text) {
    static const Re pem(QStringLiteral(R"(-----BEGIN [A-Z0-9 ]*-----.*?(?:-----END [A-Z0-9 ]*-----|$))"),
                        Re::DotMatchesEverythingOption);
    text.replace(pem, key);
    static const Re bearer(QStringLiteral(R"(\b(?:Bearer|Basic)\s+[A-Za-z0-9+/._~=-]{8,})"), Re::CaseInsensitiveOption);
    text.replace(bearer, key);
    static const Re named(
        QStringLiteral(R"(((?:password|passwd|pass|secret|token|private[_-]?key|public[_-]?key|pre[_-]?shared[_-]?key|psk|)"
                       R"(key|uuid|auth|authorization|sid|short[_-]?id|license)["']?\s*[:=]\s*["']?)(?!<)[^\s"',;&}\]]+)"),
        Re::CaseInsensitiveOption);
    text.replace(named, QStringLiteral("\\1") + key);
    static const Re uuid(
        QStringLiteral(R"(\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\b)"));
    text.replace(uuid, key);
    static const Re token(QStringLiteral(R"([A-Za-z0-9+/_-]{24,}={0,2})"));
    return replaceEach(text, token, [](const QRegularExpressionMatch& m) -> std::optional<QString> {
        if (!looksLikeToken(m.capturedView()))
            return std::nullopt;
        return key;
    });
}

QString scrubAddresses(const QString& text) {
    // An address ends where a letter, a digit, more groups (a colon and a hex digit or another colon) or an embedded
    // IPv4 part (a full stop and a digit) cannot follow; a lone colon at its end is the text's own ("2001:db8::1:
    // refused"), as is a full stop before a word.
    static const Re ipv6(QStringLiteral(R"((?<![0-9A-Za-z:])[0-9A-Fa-f]{0,4}(?::[0-9A-Fa-f]{0,4}){2,7}(?:%[0-9A-Za-z_-]+)?)"
                                        R"((?:(?<=:)\d{1,3}(?:\.\d{1,3}){3})?(?<![0-9A-Fa-f]:))"
                                        R"((?![0-9A-Za-z]|:[0-9A-Fa-f:]|\.\d))"));
    QString out = replaceEach(text, ipv6, [](const QRegularExpressionMatch& m) -> std::optional<QString> {
        QString candidate = m.captured(0);
        if (const auto zone = candidate.indexOf(u'%'); zone >= 0)
            candidate.truncate(zone);
        QHostAddress address;
        if (!address.setAddress(candidate) || address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
        return ip;
    });
    static const Re ipv4(QStringLiteral(R"((?<![0-9.])(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})(?![0-9]|\.\d))"));
    out = replaceEach(out, ipv4, [](const QRegularExpressionMatch& m) -> std::optional<QString> {
        for (int i = 1; i <= 4; ++i)
            if (m.captured(i).toInt() > 255)
                return std::nullopt;
        return ip;
    });
    static const Re host(QStringLiteral(R"((?<![A-Za-z0-9_.-])(?:[A-Za-z0-9_](?:[A-Za-z0-9_-]{0,61}[A-Za-z0-9])?\.)+)"
                                        R"(([A-Za-z]{2,63}|xn--[A-Za-z0-9-]{2,59})(?![A-Za-z0-9_-]))"));
    return replaceEach(out, host, [](const QRegularExpressionMatch& m) -> std::optional<QString> {
        if (!m.captured(1).startsWith(QStringLiteral("xn--"), Qt::CaseInsensitive) && !isTopLevelDomain(m.captured(1)))
            return std::nullopt;
        return domain;
    });
}

} // namespace

QString scrub(const QString& text) {
    // User info first, while the URL is whole: "scheme://user:secret@host".
    static const Re userInfo(QStringLiteral(R"(\b([A-Za-z][A-Za-z0-9+.-]*://)[^/\s@]+@)"));
    // A lone surrogate half makes every expression fail to match, which would leave the whole text as it is.
    QString out = wellFormedUtf16(text);
    out.replace(userInfo, QStringLiteral("\\1<user>@"));
    out = scrubKeys(out);
    return scrubAddresses(out);
}

QByteArray scrubUtf8(const QByteArray& bytes) {
    return scrub(QString::fromUtf8(bytes)).toUtf8();
}

} // namespace report_scrubber
