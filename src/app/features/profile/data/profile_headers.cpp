#include "features/profile/data/profile_parser.h"
#include "features/profile/data/strict_text.h"

#include "async/error.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace {

constexpr std::int64_t unlimitedTotal = 1000LL * (1LL << 40) + 1;
constexpr std::int64_t farExpirySeconds = 92233720368LL;

// The first lines of a text, without splitting the rest of it.
QList<QStringView> firstLines(QStringView text, int count) {
    QList<QStringView> lines;
    qsizetype start = 0;
    while (lines.size() < count) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) {
            lines.append(text.mid(start));
            break;
        }
        lines.append(text.mid(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The content as parseHeadersFromContent reads it, cut after its first lines: a Base64 body is checked whole, but
// only the bytes of those lines become text.
QString contentHead(const QString& content, int lineCount) {
    // A Base64 body usually ends in a line break, which the strict decoder would refuse.
    auto head = decodedBase64Head(QStringView(content).trimmed(), lineCount);
    return head ? std::move(*head) : content;
}

bool isPresent(const nlohmann::ordered_json& value) {
    if (value.is_null())
        return false;
    if (value.is_string())
        return !value.get_ref<const std::string&>().empty();
    return true;
}

// A whole integer, else a decimal number; negative, not finite or not a number gives none. Truncated toward zero.
std::optional<std::int64_t> usageNumber(const QString& text) {
    bool ok = false;
    const qlonglong whole = text.toLongLong(&ok, 10);
    if (ok)
        return whole < 0 ? std::nullopt : std::optional<std::int64_t>(whole);
    const double real = text.toDouble(&ok);
    if (!ok || !std::isfinite(real) || real < 0)
        return std::nullopt;
    if (real >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::trunc(real));
}

// ---- content disposition: one pass over the header each, no backtracking

const QLatin1StringView fileNameKey("filename");

qsizetype skipSpaces(QStringView text, qsizetype at) {
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    return at;
}

// Where the next occurrence of c stands at or after each position (text.size() when none).
std::vector<qsizetype> nextIndexOf(QStringView text, QChar c) {
    std::vector<qsizetype> next(static_cast<std::size_t>(text.size()) + 1, text.size());
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        next[static_cast<std::size_t>(i)] = text.at(i) == c ? i : next[static_cast<std::size_t>(i) + 1];
    return next;
}

// The value of the first "filename*" parameter (any case): "=" between optional spaces, an optional
// charset'language' prefix, then everything up to ";". Gives what the pattern
// filename\*\s*=\s*(?:[^']*'[^']*')?([^;]+) captures at its first match.
std::optional<QStringView> extendedFileName(QStringView text) {
    const auto nextQuote = nextIndexOf(text, QLatin1Char('\''));
    const auto nextSemicolon = nextIndexOf(text, QLatin1Char(';'));
    const qsizetype end = text.size();
    const auto valueFrom = [&](qsizetype at) { return text.sliced(at, nextSemicolon[std::size_t(at)] - at); };
    const auto startsValue = [&](qsizetype at) { return at < end && text.at(at) != QLatin1Char(';'); };
    for (qsizetype key = text.indexOf(fileNameKey, 0, Qt::CaseInsensitive); key >= 0;
         key = text.indexOf(fileNameKey, key + 1, Qt::CaseInsensitive)) {
        qsizetype at = key + fileNameKey.size();
        if (at >= end || text.at(at) != QLatin1Char('*'))
            continue;
        at = skipSpaces(text, at + 1);
        if (at >= end || text.at(at) != QLatin1Char('='))
            continue;
        const qsizetype afterEquals = at + 1;
        const qsizetype valueStart = skipSpaces(text, afterEquals);
        // The prefix: up to the second quote from here (quotes after spaces are the same quotes).
        const qsizetype firstQuote = nextQuote[std::size_t(valueStart)];
        if (firstQuote < end) {
            const qsizetype secondQuote = nextQuote[std::size_t(firstQuote) + 1];
            if (secondQuote < end && startsValue(secondQuote + 1))
                return valueFrom(secondQuote + 1);
        }
        if (startsValue(valueStart))
            return valueFrom(valueStart);
        // The spaces after "=" are given back: the value is then those spaces (empty once trimmed).
        if (valueStart > afterEquals)
            return valueFrom(valueStart - 1);
    }
    return std::nullopt;
}

// The text between the quotes of the first filename="…" (any case); none without a closing quote.
std::optional<QStringView> quotedFileName(QStringView text) {
    static const QLatin1StringView opening("filename=\"");
    const qsizetype key = text.indexOf(opening, 0, Qt::CaseInsensitive);
    if (key < 0)
        return std::nullopt;
    const qsizetype start = key + opening.size();
    const qsizetype closing = text.indexOf(QLatin1Char('"'), start);
    if (closing < 0)
        return std::nullopt;
    return text.sliced(start, closing - start);
}

// The unquoted token of the first filename=token (any case, spaces around "=" allowed), up to ";" or a space.
QStringView tokenFileName(QStringView text) {
    const qsizetype end = text.size();
    for (qsizetype key = text.indexOf(fileNameKey, 0, Qt::CaseInsensitive); key >= 0;
         key = text.indexOf(fileNameKey, key + 1, Qt::CaseInsensitive)) {
        qsizetype at = skipSpaces(text, key + fileNameKey.size());
        if (at >= end || text.at(at) != QLatin1Char('='))
            continue;
        at = skipSpaces(text, at + 1);
        qsizetype stop = at;
        while (stop < end && text.at(stop) != QLatin1Char(';') && text.at(stop) != QLatin1Char('"') &&
               !text.at(stop).isSpace())
            ++stop;
        if (stop > at)
            return text.sliced(at, stop - at);
    }
    return {};
}

} // namespace

const QStringList& ProfileParser::allowedHeaderKeys() {
    static const QStringList keys{
        QStringLiteral("profile-title"),        QStringLiteral("content-disposition"),
        QStringLiteral("subscription-userinfo"), QStringLiteral("profile-update-interval"),
        QStringLiteral("support-url"),          QStringLiteral("profile-web-page-url"),
        QStringLiteral("ipinfo-url"),           QStringLiteral("extra-security"),
        QStringLiteral("fragment"),             QStringLiteral("keep-top")};
    return keys;
}

platform::Result<PopulatedHeaders, ProfileFailure>
ProfileParser::populateHeaders(const QString& content, const std::optional<FlatHeaders>& remote) {
    try {
        nlohmann::ordered_json remoteHeaders =
            remote && remote->values.is_object() ? remote->values : nlohmann::ordered_json::object();
        return mergeAndValidateHeaders(parseHeadersFromContent(content), remoteHeaders);
    } catch (...) {
        return std::unexpected(ProfileFailure::unexpected(platform::Error::current()));
    }
}

nlohmann::ordered_json ProfileParser::parseHeadersFromContent(const QString& content) {
    auto headers = nlohmann::ordered_json::object();
    const QString head = contentHead(content, contentHeaderLines);
    for (const QStringView line : firstLines(head, contentHeaderLines)) {
        const bool hash = line.startsWith(QLatin1Char('#'));
        if (!(hash || line.startsWith(QLatin1String("//"))))
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = line.first(colon).sliced(hash ? 1 : 2).trimmed().toString().toLower();
        const QString value = withoutControlCharacters(line.sliced(colon + 1).toString()).trimmed();
        headers[key.toStdString()] = value.toStdString();
    }
    return headers;
}

PopulatedHeaders ProfileParser::mergeAndValidateHeaders(const nlohmann::ordered_json& contentHeaders,
                                                        nlohmann::ordered_json& remoteHeaders) {
    if (!remoteHeaders.is_object())
        remoteHeaders = nlohmann::ordered_json::object();
    for (auto it = contentHeaders.begin(); it != contentHeaders.end(); ++it)
        if (!remoteHeaders.contains(it.key()))
            remoteHeaders[it.key()] = it.value();

    PopulatedHeaders populated = PopulatedHeaders::object();
    for (auto it = remoteHeaders.begin(); it != remoteHeaders.end(); ++it) {
        if (!allowedHeaderKeys().contains(QString::fromStdString(it.key())))
            continue;
        if (isPresent(it.value()))
            populated[it.key()] = it.value();
    }
    return populated;
}

std::optional<SubscriptionInfo> ProfileParser::parseSubscriptionInfo(const QString& text) {
    // Key to its value; a key that occurred with a value that does not read maps to none.
    std::map<QString, std::optional<std::int64_t>> values;
    for (const QStringView piece : QStringView(text).split(QLatin1Char(';'))) {
        const auto parts = piece.split(QLatin1Char('='));
        if (parts.size() < 2)
            continue;
        const QString key = parts.at(0).trimmed().toString();
        if (key.isEmpty())
            continue;
        values[key] = usageNumber(parts.at(1).trimmed().toString());
    }
    const auto valueOf = [&values](const char* key) -> std::optional<std::int64_t> {
        const auto it = values.find(QLatin1String(key));
        return it == values.end() ? std::nullopt : it->second;
    };
    const auto upload = valueOf("upload");
    const auto download = valueOf("download");
    if (!upload || !download || !values.contains(QStringLiteral("total")) ||
        !values.contains(QStringLiteral("expire")))
        return std::nullopt;

    std::int64_t total = valueOf("total").value_or(0);
    if (total == 0)
        total = unlimitedTotal;
    std::int64_t expire = valueOf("expire").value_or(0);
    if (expire == 0 || expire > farExpirySeconds)
        expire = farExpirySeconds;
    return SubscriptionInfo{.upload = *upload,
                            .download = *download,
                            .total = total,
                            .expire = QDateTime::fromMSecsSinceEpoch(expire * 1000).toLocalTime()};
}

QString ProfileParser::filenameFromContentDisposition(const QString& header) {
    // Names come from the start of the header; a longer one is outside input, not a name.
    const QStringView text = QStringView(header).first(std::min(header.size(), maxContentDispositionLength));
    if (const auto extended = extendedFileName(text)) {
        const QString name = extended->trimmed().toString();
        if (!name.isEmpty())
            if (auto decoded = percentDecodeStrict(name))
                return withoutControlCharacters(*decoded);
    }
    if (const auto quoted = quotedFileName(text))
        return withoutControlCharacters(quoted->toString());
    return withoutControlCharacters(tokenFileName(text).toString());
}
