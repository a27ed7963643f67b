#include "features/profile/data/profile_parser.h"
#include "features/profile/data/strict_text.h"

#include "async/error.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <map>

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
    const auto bytes = decodeBase64Utf8Bytes(QStringView(content).trimmed());
    if (!bytes)
        return content;
    qsizetype end = -1;
    for (int line = 0; line < lineCount; ++line) {
        end = bytes->indexOf('\n', end + 1);
        if (end < 0) {
            end = bytes->size();
            break;
        }
    }
    return *decodeUtf8Strict(QByteArrayView(*bytes).first(end));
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
        const QString value = line.sliced(colon + 1).trimmed().toString();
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

QString ProfileParser::filenameFromContentDisposition(const QString& text) {
    static const QRegularExpression extended(QStringLiteral(R"(filename\*\s*=\s*(?:[^']*'[^']*')?([^;]+))"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression quoted(QStringLiteral(R"re(filename="([^"]*)")re"));
    if (const auto match = extended.match(text); match.hasMatch()) {
        const QString name = match.captured(1).trimmed();
        if (!name.isEmpty())
            if (auto decoded = percentDecodeStrict(name))
                return *decoded;
    }
    if (const auto match = quoted.match(text); match.hasMatch())
        return match.captured(1);
    return {};
}
