/*
 * Turns a downloaded or pasted profile into the values its database row is written with. New and
 * updated remote profiles share one coroutine that downloads to a file, reads the headers, expands
 * inner links and then derives the name, interval, usage and links; pasted content takes the same
 * route without the download. The file at path is what the steps share, so they run strictly in
 * turn, and the first ProfileFailure ends the chain. The last stage is static and works on copies,
 * which lets it run on the thread pool, while offlineUpdate and parse enter it directly on the
 * calling thread.
 */
#include "features/profile/data/profile_parser.h"

#include "async/exception_handler.h"
#include "async/off_thread.h"
#include "core/utils/validators.h"
#include "features/profile/data/profile_data_mapper.h"
#include "features/profile/data/profile_text_file.h"
#include "features/profile/data/strict_text.h"
#include "singbox/model/proxy_type.h"

#include <QRegularExpression>
#include <QUrl>

#include <stdexcept>

namespace {

using platform::Result;

// The headers of a downloaded profile, as the thread pool hands them back (a task's value must not be a JSON value
// or an expected of one: see ReadJsonDocument).
struct FileHeaders {
    explicit FileHeaders(Result<PopulatedHeaders, ProfileFailure> read)
        : read(std::move(read)) {}
    Result<PopulatedHeaders, ProfileFailure> read;
};

// Read on the thread pool: a subscription of megabytes would hold the window still. Its text is let go there,
// before the file is read again to expand links.
QCoro::Task<FileHeaders> headersOfFile(QString path, std::optional<FlatHeaders> remote) {
    // Path and headers are moved into the closure, so the worker owns what it reads and shares
    // nothing with this coroutine while it is suspended.
    auto reading = platform::offThread([path = std::move(path), remote = std::move(remote)] {
        const auto content = readProfileText(path);
        if (!content)
            return FileHeaders(std::unexpected(content.error()));
        return FileHeaders(ProfileParser::populateHeaders(*content, remote));
    });
    co_return co_await reading;
}

// A null string counts as blank too, which is why parseAt can start its search from a default
// QString.
bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

// A header's text; a list (a header sent several times) or a missing key counts as absent.
std::optional<QString> headerText(const PopulatedHeaders& headers, const char* key) {
    const auto it = headers.find(key);
    // The type is checked first because get<std::string>() throws on a JSON list or number.
    if (it == headers.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// A line read the way RFC 3986 allows, without QUrl's host rules: QUrl refuses the "=" padding and the "+" of a
// vmess or ss link's Base64 "host", and such a line would give no name. Only the scheme and the fragment matter.
struct LenientUri {
    QString scheme;
    std::optional<QString> fragment;
};

std::optional<LenientUri> lenientUriOf(QStringView line) {
    // Trimming has to come before the control character check below: protocol splits at "\n"
    // alone, so with CRLF line ends each line still carries a "\r" that would get it refused.
    line = line.trimmed();
    qsizetype colon = 0;
    while (colon < line.size() && line.at(colon) != QLatin1Char(':')) {
        const QChar c = line.at(colon);
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                            (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        const bool digitOrMark = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
                                 c == QLatin1Char('-') || c == QLatin1Char('.');
        // A scheme starts with a letter and may go on with digits, "+", "-" or ".". So "hy2:"
        // passes, while "2hy:" and a line starting with "#" or "/" stop at the first character.
        if (!letter && (colon == 0 || !digitOrMark))
            return std::nullopt;
        ++colon;
    }
    // Refuses an empty line, a line that starts with the colon, and one where the scan reached the
    // end without finding a colon.
    if (colon == 0 || colon == line.size())
        return std::nullopt;
    for (const QChar c : line) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    }
    LenientUri uri{line.first(colon).toString().toLower(), std::nullopt};
    // The fragment runs to the end of the line, so a second "#" stays part of it. A "#" at the
    // very end gives an empty fragment, which differs from none at all.
    if (const qsizetype hash = line.indexOf(QLatin1Char('#'), colon); hash >= 0)
        uri.fragment = line.sliced(hash + 1).toString();
    return uri;
}

// Percent-decoded, without the characters no outside name may carry ("%00", "%E2%80%AE"); none when the escapes
// are broken.
std::optional<QString> displayTextOf(const LenientUri& uri) {
    if (!uri.fragment)
        return std::nullopt;
    const auto decoded = percentDecodeStrict(*uri.fragment);
    if (!decoded)
        return std::nullopt;
    // The cut comes after decoding, so an escaped arrow counts as well: "Home%20-%3E%20Exit"
    // decodes to "Home -> Exit" and yields "Home".
    const qsizetype arrow = decoded->indexOf(QLatin1String(" -> "));
    return outsideName(arrow < 0 ? *decoded : decoded->first(arrow));
}

// Names one line in three steps: vmess has a fixed label, the schemes in the table use the link's
// own name or their label, and any other scheme must be followed by "://". No value means that the
// line names nothing and protocol goes on to the next one.
std::optional<QString> protocolOfLine(const QString& line) {
    const auto uri = lenientUriOf(line);
    if (!uri)
        return std::nullopt;
    const QString& scheme = uri->scheme;
    const auto display = displayTextOf(*uri);
    // The fallback covers a link with no fragment, with broken escapes, or with nothing left after
    // cleaning.
    const auto named = [&display](const char* fallback) {
        return display && !display->isEmpty() ? *display : QString::fromUtf8(fallback);
    };
    // Built once, on first use. The language makes that initialization thread-safe, which matters
    // because this code also runs on pool threads. These schemes match on the text before the
    // colon alone, without looking for "//".
    static const std::vector<std::pair<QStringList, const char*>> table{
        {{QStringLiteral("ss"), QStringLiteral("ssconf")}, "Shadowsocks"},
        {{QStringLiteral("vless")}, "VLESS"},
        {{QStringLiteral("trojan")}, "Trojan"},
        {{QStringLiteral("tuic")}, "TUIC"},
        {{QStringLiteral("hy2"), QStringLiteral("hysteria2")}, "Hysteria2"},
        {{QStringLiteral("hy"), QStringLiteral("hysteria")}, "Hysteria"},
        {{QStringLiteral("ssh")}, "SSH"},
        {{QStringLiteral("wg")}, "WireGuard"},
        {{QStringLiteral("awg")}, "AWG"},
        {{QStringLiteral("shadowtls")}, "ShadowTLS"},
        {{QStringLiteral("mieru")}, "Mieru"},
        {{QStringLiteral("warp")}, "Warp"},
        {{QStringLiteral("ovpn")}, "OpenVPN"},
    };
    if (scheme == QLatin1String("vmess"))
        return QStringLiteral("VMess");
    for (const auto& [schemes, fallback] : table)
        if (schemes.contains(scheme))
            return named(fallback);
    // lenientUriOf trimmed its own view, but line here still has its leading white space, which
    // must be skipped before the prefix is compared.
    qsizetype start = 0;
    while (start < line.size() && line.at(start).isSpace())
        ++start;
    // Keeps ordinary "key: value" text from being taken for a link: "proxies: x" scans as the
    // scheme "proxies", but no "://" follows it.
    if (!QStringView(line).sliced(start).startsWith(QString(scheme + QLatin1String("://"))))
        return std::nullopt;
    if (display && !display->isEmpty())
        return *display;
    // The part before the first "+" decides the type, so "naive+https" is looked up as "naive".
    const QString kind = scheme.section(QLatin1Char('+'), 0, 0);
    const ProxyType type = proxyTypeFromJson(kind);
    if (type != ProxyType::unknown)
        return proxyTypeLabel(type);
    // An unknown type is shown as its scheme with a capital: "foo+tls" becomes "Foo". The empty
    // check keeps first(1) and sliced(1) within bounds.
    return kind.isEmpty() ? kind : kind.first(1).toUpper() + kind.sliced(1);
}

// The URL as text without its user info, query and fragment, so a name taken from it never shows credentials or
// an access token.
QString withoutUserInfoAndQuery(const QString& url, const QUrl& parsed) {
    // The text is rebuilt from the parsed URL just when there is user info to remove; otherwise it
    // stays exactly as it was given.
    QString text = parsed.userInfo().isEmpty() ? url : parsed.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded);
    for (const QChar end : {QLatin1Char('?'), QLatin1Char('#')}) {
        if (const qsizetype at = text.indexOf(end); at >= 0)
            text.truncate(at);
    }
    return text;
}

} // namespace

// The clock is kept as a reference, so it must outlive the parser and any task that still holds
// the parser.
ProfileParser::ProfileParser(std::shared_ptr<AppHttpClient> httpClient, CoreFetchFunction fetchUrl,
                             platform::Clock& clock)
    : InfraLogger(QStringLiteral("ProfileParser"))
    , httpClient_(std::move(httpClient))
    , fetchUrl_(std::move(fetchUrl))
    , clock_(clock) {}

ProfileParser::CompanionTask ProfileParser::addRemote(QString url, QString id, QString path,
                                                      std::optional<HttpCancelToken> cancelToken, OnRetry onRetry,
                                                      std::optional<UserOverride> userOverride) {
    // Passing no stored profile is what makes the shared coroutine build a fresh entity and ask
    // for insert values.
    return addOrUpdateRemote(std::move(url), std::nullopt, std::move(id), std::move(path), std::move(cancelToken),
                             std::move(onRetry), std::move(userOverride));
}

ProfileParser::CompanionTask ProfileParser::updateRemote(RemoteProfileEntity profile, QString path,
                                                         std::optional<HttpCancelToken> cancelToken, OnRetry onRetry) {
    // The URL and id are copied out first because the call below moves from profile, and the order
    // in which arguments are evaluated is not fixed. Reading them inside that call could find them
    // already emptied.
    QString url = profile.url;
    QString id = profile.id;
    return addOrUpdateRemote(std::move(url), std::move(profile), std::move(id), std::move(path),
                             std::move(cancelToken), std::move(onRetry), std::nullopt);
}

ProfileParser::CompanionTask ProfileParser::addOrUpdateRemote(QString url, std::optional<RemoteProfileEntity> stored,
                                                              QString id, QString path,
                                                              std::optional<HttpCancelToken> cancelToken,
                                                              OnRetry onRetry,
                                                              std::optional<UserOverride> userOverride) {
    // Captured by the coroutine so that the parser survives each suspension. shared_from_this
    // throws when no shared_ptr owns the object, so a parser on the stack cannot use this path.
    auto self = shared_from_this();
    // A lambda coroutine reads its captures from the closure, not from its own frame, so the
    // closure has to stay alive until the coroutine ends. Everything is captured by value because
    // the caller's arguments are gone by then.
    return platform::ExceptionHandler::exceptionHandler(
        [self, url, stored, id, path, cancelToken, onRetry,
         userOverride]() -> QCoro::Task<Result<ProfileEntriesCompanion, ProfileFailure>> {
            // The download must finish first, since it puts the body into path, which the
            // following steps read.
            auto download = self->downloadProfile(url, path, cancelToken, onRetry)();
            const auto headers = co_await download;
            if (!headers)
                co_return std::unexpected(headers.error());

            // Headers are read before links are expanded, so text served by an inner link cannot
            // supply headers for this profile.
            auto reading = headersOfFile(path, *headers);
            const FileHeaders read = co_await reading;
            const auto& populated = read.read;
            if (!populated)
                co_return std::unexpected(populated.error());

            auto expansion = self->expandLinksInFile(path, cancelToken, innerLinkHostsOf(url))();
            const auto expanded = co_await expansion;
            if (!expanded)
                co_return std::unexpected(expanded.error());

            // A stored profile keeps its identity and gets the fresh headers; userOverride is used
            // just for a new one. The empty name is a placeholder that parseAt fills in.
            const ProfileEntity profile =
                stored ? ProfileEntity(*stored).copyWith({.populatedHeaders = std::optional(*populated)})
                       : ProfileEntity(RemoteProfileEntity{.id = id,
                                                           .active = true,
                                                           .name = QString(),
                                                           .url = url,
                                                           .lastUpdate = self->clock_.now(),
                                                           .options = std::nullopt,
                                                           .subInfo = std::nullopt,
                                                           .webPageUrl = std::nullopt,
                                                           .supportUrl = std::nullopt,
                                                           .populatedHeaders = *populated,
                                                           .userOverride = userOverride,
                                                           .pinned = false});
            // Whether a profile was stored selects update or insert values. The clock is read here
            // and the time passed along, because the worker has no access to the parser.
            auto making = companionOffThread(profile, path, stored.has_value(), self->clock_.now());
            co_return co_await making;
        },
        [](const platform::Error& error) { return ProfileFailure::fromError(error); });
}

ProfileParser::CompanionTask ProfileParser::addLocal(QString content, QString id, QString path,
                                                     std::optional<UserOverride> userOverride) {
    auto self = shared_from_this();
    return platform::ExceptionHandler::exceptionHandler(
        [self, content, id, path, userOverride]() -> QCoro::Task<Result<ProfileEntriesCompanion, ProfileFailure>> {
            // There is no response to a paste, so the headers can come from the content alone.
            auto reading = platform::offThread([content] { return FileHeaders(populateHeaders(content, std::nullopt)); });
            const FileHeaders read = co_await reading;
            const auto& populated = read.read;
            if (!populated)
                co_return std::unexpected(populated.error());
            // Leaving out the hosts argument applies publicOnly, so links in pasted content may
            // not name hosts on this machine or its networks.
            auto expansion = self->expandLinksInFile(path, std::nullopt)();
            const auto expanded = co_await expansion;
            if (!expanded)
                co_return std::unexpected(expanded.error());
            const ProfileEntity profile(LocalProfileEntity{.id = id,
                                                           .active = true,
                                                           .name = QString(),
                                                           .lastUpdate = self->clock_.now(),
                                                           .populatedHeaders = *populated,
                                                           .userOverride = userOverride,
                                                           .pinned = false});
            auto making = companionOffThread(profile, path, false, self->clock_.now());
            co_return co_await making;
        },
        [](const platform::Error& error) { return ProfileFailure::fromError(error); });
}

// Runs entirely on the calling thread, including the file read that a local profile without a name
// needs.
Result<ProfileEntriesCompanion, ProfileFailure> ProfileParser::offlineUpdate(const ProfileEntity& profile,
                                                                             const QString& path) const {
    return companionOf(profile, path, true, clock_.now());
}

QCoro::Task<Result<ProfileEntriesCompanion, ProfileFailure>>
ProfileParser::companionOffThread(ProfileEntity profile, QString path, bool update, QDateTime now) {
    auto making = platform::offThread([profile = std::move(profile), path = std::move(path), update, now] {
        return companionOf(profile, path, update, now);
    });
    co_return co_await making;
}

Result<ProfileEntriesCompanion, ProfileFailure> ProfileParser::companionOf(const ProfileEntity& profile,
                                                                           const QString& path, bool update,
                                                                           const QDateTime& now) {
    const auto parsed = parseAt(profile, path, now);
    if (!parsed)
        return std::unexpected(parsed.error());
    // Parse failures come back as values, but the mapper may throw. Catching here turns that into
    // a ProfileFailure as well, so callers have one way to look for errors.
    try {
        return update ? ProfileEntityMapper::toUpdateEntry(*parsed) : ProfileEntityMapper::toInsertEntry(*parsed);
    } catch (...) {
        return std::unexpected(ProfileFailure::unexpected(platform::Error::current()));
    }
}

Result<ProfileEntity, ProfileFailure> ProfileParser::parse(const ProfileEntity& profile, const QString& path) const {
    return parseAt(profile, path, clock_.now());
}

// Derives the name from sources in order of priority, then the interval, usage and links from the
// headers. The time is a parameter, so the result depends just on the arguments and, for a
// nameless local profile, on the file.
Result<ProfileEntity, ProfileFailure> ProfileParser::parseAt(const ProfileEntity& profile, const QString& path,
                                                             const QDateTime& now) {
    try {
        // Absent headers, or a value that is not an object, are treated as an empty object, so the
        // lookups below simply find nothing.
        const PopulatedHeaders headers =
            profile.populatedHeaders() && profile.populatedHeaders()->is_object() ? *profile.populatedHeaders()
                                                                                   : PopulatedHeaders::object();
        const RemoteProfileEntity* remote = profile.remote();
        std::optional<QUrl> remoteUrl;
        if (remote) {
            remoteUrl = QUrl(remote->url);
            // The exception is caught at the end of this method and reaches the caller as an
            // unexpected ProfileFailure.
            if (!remoteUrl->isValid())
                throw std::invalid_argument("the profile's URL is not a valid URI");
        }
        const std::optional<UserOverride>& user = profile.userOverride();

        // Name: the first source that is not blank once the characters no outside name may carry are gone.
        QString name;
        // Once a name is set, later calls do nothing, so the order of the calls below is the order
        // of priority. A candidate that is blank after cleaning leaves the place open for the
        // next.
        const auto consider = [&name](const std::optional<QString>& candidate) {
            if (!isBlank(name) || !candidate)
                return;
            if (QString cleaned = outsideName(*candidate); !isBlank(cleaned))
                name = std::move(cleaned);
        };
        if (user)
            consider(user->name);
        if (const auto title = headerText(headers, "profile-title")) {
            // The prefix is seven characters long, and the decoder expects the text without it.
            if (title->startsWith(QLatin1String("base64:")))
                consider(decodeBase64Title(title->sliced(7)));
            else
                consider(title->trimmed());
        }
        if (const auto disposition = headerText(headers, "content-disposition"))
            consider(filenameFromContentDisposition(*disposition));
        if (remote) {
            if (remoteUrl->hasFragment())
                consider(remoteUrl->fragment(QUrl::FullyEncoded));
            // Removes everything from the first matching extension to the end: "list.yaml.bak"
            // becomes "list". A segment such as ".txt" becomes empty, and the fixed name below
            // takes over.
            static const QRegularExpression extension(QStringLiteral(R"(\.(json|yaml|yml|txt)[\s\S]*)"));
            QString last = withoutUserInfoAndQuery(remote->url, *remoteUrl).split(QLatin1Char('/')).last();
            const auto match = extension.match(last);
            if (match.hasMatch())
                last.remove(match.capturedStart(), match.capturedLength());
            consider(last);
            consider(QStringLiteral("Remote Profile"));
        } else {
            // A local profile keeps the name it has. The file is read just when no source gave
            // one, so a read failure cannot affect a profile that is already named.
            consider(profile.name());
            if (isBlank(name)) {
                const auto content = readProfileText(path);
                if (!content)
                    return std::unexpected(content.error());
                // Set without another cleaning: protocol returns a label, a scheme of plain ASCII,
                // or a link name that displayTextOf has already cleaned.
                name = protocol(*content);
            }
        }

        // Update interval.
        const bool autoUpdateOff = user && user->isAutoUpdateDisable;
        std::optional<ProfileOptions> options;
        if (!autoUpdateOff) {
            // A positive interval from the user wins over the header; a missing, zero or negative
            // one falls through to it.
            if (user && user->updateInterval && *user->updateInterval > 0) {
                options = ProfileOptions{std::chrono::hours(*user->updateInterval)};
            } else if (const auto interval = headerText(headers, "profile-update-interval")) {
                bool ok = false;
                const qlonglong hours = interval->trimmed().toLongLong(&ok);
                // Text that is not a whole positive number, such as "12h" or "0", sets no
                // interval. Larger values are capped, so "100000" becomes 8760, which also keeps
                // later duration arithmetic from overflowing.
                if (ok && hours > 0)
                    options = ProfileOptions{std::chrono::hours(std::min<qlonglong>(hours, maxUpdateIntervalHours))};
            }
        }

        const auto usage = headerText(headers, "subscription-userinfo");
        const std::optional<SubscriptionInfo> subInfo = usage ? parseSubscriptionInfo(*usage) : std::nullopt;
        const auto urlHeader = [&headers](const char* key) -> std::optional<QString> {
            const auto text = headerText(headers, key);
            // A link the user may open is drawn as it is: bidi controls in it could show another address.
            return text && isUrl(*text) && !hasBidiControls(*text) ? text : std::nullopt;
        };

        if (remote)
            return profile.copyWith({.name = name,
                                     .lastUpdate = now,
                                     .options = options,
                                     .subInfo = subInfo,
                                     .webPageUrl = urlHeader("profile-web-page-url"),
                                     .supportUrl = urlHeader("support-url")});
        return profile.copyWith({.name = name, .lastUpdate = now});
    } catch (...) {
        // Nothing thrown above leaves this method, whether from the URL check or from a library
        // call.
        return std::unexpected(ProfileFailure::unexpected(platform::Error::current()));
    }
}

QString ProfileParser::protocol(const QString& content) {
    if (content.contains(QLatin1String("[Interface]")))
        return QStringLiteral("WireGuard");
    // The multiline option lets "^" match at the start of each line. Both this line and "<ca>" are
    // required, so the word "remote" alone does not make a text OpenVPN.
    static const QRegularExpression remoteLine(QStringLiteral(R"(^\s*remote\s)"),
                                               QRegularExpression::MultilineOption);
    if (content.contains(QLatin1String("<ca>")) && remoteLine.match(content).hasMatch())
        return QStringLiteral("OpenVPN");
    for (const QStringView line : QStringView(content).split(QLatin1Char('\n')))
        if (auto name = protocolOfLine(line.toString()))
            return *name;
    return QStringLiteral("Unknown");
}
