#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace platform {

using QueryItems = std::vector<std::pair<QString, QString>>;

// A location the router can be asked for: an in-app path ("/settings/rule/3?x=1") or a full URI with a scheme
// (a link handed over as the location). The path stays percent-encoded so that an encoded "/" inside a parameter
// does not split it; query keys and values are decoded ("+" is kept literally, as RFC 3986 says).
struct RouteLocation {
    // Room for any link the program takes (64 KiB of UTF-8) carried percent-encoded, three characters a byte, in a
    // query parameter ("/intro?url=…"), so a link that passes the door survives the introduction.
    static constexpr qsizetype maxLength = 3 * 64 * 1024 + 1024;
    static constexpr qsizetype maxQueryItems = 256;

    QString text;    // as given
    QString scheme;  // lower case; empty for an in-app path
    QString host;    // empty for an in-app path
    QString path;    // percent-encoded, "/" when empty
    QueryItems query;
    QString fragment;

    // None for text that is empty, longer than maxLength, or neither a path nor a URI with a scheme.
    static std::optional<RouteLocation> parse(const QString& text);

    // First value of a query key, none when absent.
    std::optional<QString> queryValue(const QString& key) const;
    // The path without its trailing slash ("/" stays).
    QString normalizedPath() const;
    // "/path" followed by "?query" when there is one; the scheme, host and fragment are dropped.
    QString pathAndQuery() const;

    // Everything but the unreserved characters, percent-encoded (for one path segment, query key or value).
    static QString encodeComponent(const QString& value);
    static QString decodeComponent(const QString& value);
    // "/path?k=v&…" with every key and value encoded.
    static QString build(const QString& path, const QueryItems& query);

    bool operator==(const RouteLocation&) const = default;
};

} // namespace platform
