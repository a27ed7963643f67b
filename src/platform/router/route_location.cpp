/*
 * Splits location text into its parts and joins parts into text again. Query text is cut at its
 * separators first and decoded only afterwards, so an encoded separator stays inside its value;
 * build encodes each key and value, which lets parse read them back. The path is passed along
 * undecoded in both directions.
 */
#include "router/route_location.h"

#include <QUrl>

namespace platform {

namespace {

QueryItems parseQuery(const QString& raw) {
    QueryItems items;
    if (raw.isEmpty())
        return items;
    for (const auto& part : raw.split(u'&', Qt::SkipEmptyParts)) {
        // Items past the 256th are dropped; the location itself stays valid.
        if (std::cmp_greater_equal(items.size(), RouteLocation::maxQueryItems))
            break;
        // Only the first "=" splits: "a=b=c" gives the key "a" with the value "b=c", and a bare
        // "a" gets an empty value.
        const auto eq = part.indexOf(u'=');
        const auto key = eq < 0 ? part : part.left(eq);
        const auto value = eq < 0 ? QString() : part.mid(eq + 1);
        items.emplace_back(RouteLocation::decodeComponent(key), RouteLocation::decodeComponent(value));
    }
    return items;
}

} // namespace

std::optional<RouteLocation> RouteLocation::parse(const QString& text) {
    if (text.isEmpty() || text.size() > maxLength)
        return std::nullopt;
    RouteLocation location;
    location.text = text;
    if (text.startsWith(u'/')) {
        auto rest = text;
        // The fragment is cut off first, as it may hold a "?" of its own: "/a?x=1#b?c" has the
        // query "x=1" and the fragment "b?c".
        if (const auto hash = rest.indexOf(u'#'); hash >= 0) {
            location.fragment = decodeComponent(rest.mid(hash + 1));
            rest.truncate(hash);
        }
        const auto question = rest.indexOf(u'?');
        location.path = question < 0 ? rest : rest.left(question);
        if (question >= 0)
            location.query = parseQuery(rest.mid(question + 1));
        return location;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    location.scheme = url.scheme().toLower();
    location.host = url.host(QUrl::FullyDecoded);
    location.path = url.path(QUrl::FullyEncoded);
    if (location.path.isEmpty())
        location.path = QStringLiteral("/");
    // Fetched still encoded, because a "%26" decoded too early would split one item in two.
    location.query = parseQuery(url.query(QUrl::FullyEncoded));
    location.fragment = url.fragment(QUrl::FullyDecoded);
    return location;
}

std::optional<QString> RouteLocation::queryValue(const QString& key) const {
    for (const auto& [k, v] : query)
        if (k == key)
            return v;
    return std::nullopt;
}

QString RouteLocation::normalizedPath() const {
    auto p = path.isEmpty() ? QStringLiteral("/") : path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

QString RouteLocation::pathAndQuery() const {
    QString result = path.isEmpty() ? QStringLiteral("/") : path;
    // The empty path makes build() return just the "?k=v" part. Items are encoded anew, so a bare
    // "?a" comes out as "?a=".
    if (!query.empty())
        result += build(QString(), query);
    return result;
}

QString RouteLocation::encodeComponent(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString RouteLocation::decodeComponent(const QString& value) {
    return QUrl::fromPercentEncoding(value.toUtf8());
}

QString RouteLocation::build(const QString& path, const QueryItems& query) {
    QString result = path;
    QChar separator = u'?';
    for (const auto& [key, value] : query) {
        result += separator + encodeComponent(key) + u'=' + encodeComponent(value);
        separator = u'&';
    }
    return result;
}

} // namespace platform
