/*
 * Replaces the subscription links inside a profile with what those links serve, in a text held in
 * memory or in a file. For a file, reading and the limit check run on the thread pool, coroutine
 * workers do the downloads, and the result is checked again before it is written back. The workers
 * share one Expansion: each claims the next line and fills the slot of the same index, so the
 * order of lines survives downloads that end out of order. The counters have no lock, so the
 * workers must run on one thread.
 */
#include "features/profile/data/profile_parser.h"
#include "features/profile/data/profile_text_file.h"

#include "async/exception_handler.h"
#include "async/off_thread.h"
#include "core/utils/memory_release.h"
#include "features/profile/data/outbound_count.h"

#include "core/http_client/local_address.h"

#include <QUrl>

#include <memory>
#include <vector>

namespace {

// lines and slots run in parallel by index; next is the first line no worker has claimed.
struct Expansion {
    QList<QStringView> lines;
    std::vector<QString> slots;
    qsizetype next = 0;
    // Shared by the workers: the links taken so far and the bytes all bodies may still add.
    int links = 0;
    qint64 bytesLeft = ProfileParser::maxInnerLinkBytes;
};

// Splitting at the line feed leaves the carriage return of a CRLF file on the line. For a link
// followed by a blank and a carriage return, end moves back by 2; a blank line gives an empty
// view.
QStringView withoutTrailingSpace(QStringView line) {
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    return line.first(end);
}

const QByteArray* bodyBytes(const HttpBody& body) {
    return std::get_if<QByteArray>(&body);
}

// A profile file as the expansion starts from it: its text decoded, whether it names an inner subscription link,
// or why it cannot be used (not UTF-8, past a limit of every profile).
struct ExpansionInput {
    QString text;
    bool hasLinks = false;
    std::optional<ProfileFailure> failure;
};

// Runs on the thread pool: reading, decoding and looking through a subscription of megabytes would hold the
// window still for a second.
ExpansionInput readForExpansion(const QString& path) {
    ExpansionInput input;
    {
        // The inner block ends the life of the decoded text before releaseFreedMemory runs; a
        // refused text still held by read could not be given back.
        auto read = readProfileTextDecoded(path);
        if (!read) {
            input.failure = read.error();
            return input;
        }
        input.failure = profileLimitFailure(*read);
        if (!input.failure)
            input.text = std::move(*read);
    }
    if (input.failure) {
        // A refused profile of megabytes leaves nothing behind.
        releaseFreedMemory();
        return input;
    }
    for (const QStringView line : QStringView(input.text).tokenize(u'\n')) {
        if (line.startsWith(QLatin1String("http")) && ProfileParser::isSubscriptionLink(line.toString())) {
            input.hasLinks = true;
            break;
        }
    }
    return input;
}

} // namespace

bool ProfileParser::isLocalHost(const QString& host) {
    return namesLocalHost(host);
}

InnerLinkHosts ProfileParser::innerLinkHostsOf(const QString& url) {
    return isLocalHost(QUrl(url.trimmed()).host()) ? InnerLinkHosts::localToo : InnerLinkHosts::publicOnly;
}

// A host alone, or a host with just a slash, is no subscription link; with /sub after the host it
// is. The scheme must stand in lower case at the very start, so a leading blank rules a line out.
bool ProfileParser::isSubscriptionLink(const QString& line) {
    if (!line.startsWith(QLatin1String("http://")) && !line.startsWith(QLatin1String("https://")))
        return false;
    const QUrl url(withoutTrailingSpace(line).toString());
    if (!url.isValid())
        return false;
    const QString path = url.path();
    return !path.isEmpty() && path != QLatin1String("/");
}

// Returns the text unchanged when it holds no link, even if the token is already cancelled.
// Otherwise a dropped link leaves an empty line, and a cancel ends in a thrown ProfileFailure.
// shared_from_this needs a parser owned by a shared_ptr.
QCoro::Task<QString> ProfileParser::expandLinks(QString text, HttpCancelToken cancelToken, InnerLinkHosts hosts) {
    auto self = shared_from_this();
    auto state = std::make_shared<Expansion>();
    state->lines = QStringView(text).split(QLatin1Char('\n'));
    bool anyLink = false;
    for (const QStringView line : state->lines) {
        if (line.startsWith(QLatin1String("http")) && isSubscriptionLink(line.toString())) {
            anyLink = true;
            break;
        }
    }
    if (!anyLink)
        co_return text;

    state->slots.resize(static_cast<std::size_t>(state->lines.size()));
    // The lines are views into text, which this frame keeps alive until every worker has ended.
    const auto worker = [](std::shared_ptr<ProfileParser> parser, std::shared_ptr<Expansion> shared,
                           HttpCancelToken token, InnerLinkHosts allowed) -> QCoro::Task<void> {
        while (!token.isCancelled()) {
            // Claimed with no suspension between reading and raising next, so no two workers get
            // the same line.
            const qsizetype index = shared->next++;
            if (index >= shared->lines.size())
                break;
            const QString line = shared->lines.at(index).toString();
            auto& slot = shared->slots[static_cast<std::size_t>(index)];
            if (!isSubscriptionLink(line)) {
                slot = line;
                continue;
            }
            const QString link = withoutTrailingSpace(line).toString();
            const QString host = QUrl(link).host();
            // A subscription never makes the client read services of this machine or its link, unless it came
            // from there itself; and it names at most so many links of at most so many bytes in all.
            QString refusal;
            // The order matters: a link refused as local does not use up the link count, while one
            // refused for size or failing to download does. With a limit of 3, the fourth counted
            // link raises links to 4 and is dropped.
            if (allowed == InnerLinkHosts::publicOnly && isLocalHost(host))
                refusal = QStringLiteral("dropped an inner subscription link to a local host: ");
            else if (++shared->links > maxInnerLinks)
                refusal = QStringLiteral("dropped an inner subscription link past the first ") +
                          QString::number(maxInnerLinks) + QStringLiteral(": ");
            else if (shared->bytesLeft <= 0)
                refusal = QStringLiteral("dropped an inner subscription link past the size limit: ");
            if (!refusal.isEmpty()) {
                // Only the host is logged, since the rest of a subscription link can carry an
                // access token. The slot stays empty.
                parser->loggy().warning(refusal + host);
                continue;
            }
            bool cancelled = false;
            try {
                // The limit is what is left when the request starts, so requests in flight
                // together can each be granted the same bytes.
                auto request = parser->httpClient_->get(link, HttpGetOptions{.cancelToken = token,
                                                                             .responseType = HttpResponseType::bytes,
                                                                             .maxBytes = shared->bytesLeft,
                                                                             .publicAddressesOnly =
                                                                                 allowed == InnerLinkHosts::publicOnly});
                const HttpResponse response = co_await request;
                if (const QByteArray* bytes = bodyBytes(response.body)) {
                    // With 100 bytes left, two requests may start with 100 each. If the first
                    // brings 70, 30 remain; a second of 60 is dropped and the rest set to 0, so
                    // links claimed later are refused without a request.
                    if (bytes->size() > shared->bytesLeft) {
                        // Others took their share meanwhile.
                        parser->loggy().warning(
                            QStringLiteral("dropped an inner subscription link past the size limit: ") + host);
                        shared->bytesLeft = 0;
                        continue;
                    }
                    shared->bytesLeft -= bytes->size();
                    // The body may bring many lines into this one slot. They are not searched for
                    // links again, so expansion goes one level deep.
                    slot = QString::fromUtf8(*bytes).trimmed();
                }
            } catch (const HttpRequestError& error) {
                cancelled = error.kind == HttpRequestError::Kind::cancelled;
                if (!cancelled)
                    parser->loggy().warning(
                        QStringLiteral("dropped an inner subscription link that failed to download: ") +
                        QUrl(link).host());
            } catch (...) {
                parser->loggy().warning(
                    QStringLiteral("dropped an inner subscription link that failed to download: ") + QUrl(link).host());
            }
            if (cancelled)
                break;
        }
    };
    std::vector<QCoro::Task<void>> workers;
    workers.reserve(expansionWorkers);
    // A QCoro task starts running when it is called, so all workers are under way before the first
    // is awaited; their number caps the downloads at one time.
    for (int i = 0; i < expansionWorkers; ++i)
        workers.push_back(worker(self, state, cancelToken, hosts));
    for (auto& running : workers)
        co_await running;

    // Cancelled workers just stop and leave slots empty. Without this throw a half-filled text
    // would pass as complete and overwrite the file.
    if (cancelToken.isCancelled())
        throw ProfileFailure::cancelByUser(innerLinkCanceledMessage);
    QString joined;
    qsizetype size = state->slots.size();
    for (const QString& slot : state->slots)
        size += slot.size();
    joined.reserve(size);
    for (std::size_t i = 0; i < state->slots.size(); ++i) {
        if (i > 0)
            joined.append(QLatin1Char('\n'));
        joined.append(state->slots[i]);
    }
    co_return joined;
}

platform::LazyTask<platform::Unit, ProfileFailure>
ProfileParser::expandLinksInFile(QString path, std::optional<HttpCancelToken> cancelToken, InnerLinkHosts hosts) {
    auto self = shared_from_this();
    return platform::ExceptionHandler::exceptionHandler(
        [self, path, cancelToken, hosts]() -> QCoro::Task<platform::Result<platform::Unit, ProfileFailure>> {
            auto reading = platform::offThread([path] { return readForExpansion(path); });
            ExpansionInput read = co_await reading;
            // Both early returns leave the file untouched and make no request.
            if (read.failure)
                co_return std::unexpected(*read.failure);
            if (!read.hasLinks)
                co_return platform::unit;
            auto expansion = self->expandLinks(std::move(read.text), cancelToken.value_or(HttpCancelToken()), hosts);
            QString expanded = co_await expansion;
            // What the links served counts against the limits too.
            auto writing = platform::offThread([path, expanded = std::move(expanded)]() -> std::optional<ProfileFailure> {
                // Checked before the write, so an expansion past a limit fails with the original
                // file still in place.
                if (auto failure = profileLimitFailure(expanded))
                    return failure;
                writeProfileBytes(path, expanded.toUtf8());
                return std::nullopt;
            });
            if (const auto failure = co_await writing)
                co_return std::unexpected(*failure);
            co_return platform::unit;
        },
        [](const platform::Error& error) { return ProfileFailure::fromError(error); });
}
