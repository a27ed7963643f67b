/*
 * Fetches a profile into a file and hands back the response headers as flat JSON. downloadProfile
 * runs downloadOnce, repeats it at most one time after a pause, and turns what was thrown into a
 * failure result. Within one attempt the core is asked first and the client's own HTTP client only
 * when that gave no stored file; both answers pass through groupHeaders and flattenHeaders, so the
 * caller gets the same form from either. One cancel token covers the requests and the pause
 * between attempts.
 */
#include "features/profile/data/cancellable_delay.h"
#include "features/profile/data/profile_parser.h"

#include "features/profile/data/profile_text_file.h"
#include "features/profile/data/strict_text.h"

#include "async/exception_handler.h"
#include "async/off_thread.h"
#include "kcore.pb.h"

#include <QHash>

#include <stdexcept>

namespace {

using platform::Result;

// Headers grouped by name (lower-cased, so the allowed keys match whatever case the server wrote), each with its
// values in response order, names in the order they first came. Values lose their control characters: they become
// names, titles and log text.
template <typename Headers, typename NameOf, typename ValueOf>
QList<std::pair<QString, QStringList>> groupHeaders(const Headers& headers, NameOf nameOf, ValueOf valueOf) {
    // The index maps a name to its position in the list, so a repeated header is found without a
    // search while the order stays. The headers "A: 1", "B: 2", "a: 3" give ("a", [1, 3]) and
    // ("b", [2]).
    QList<std::pair<QString, QStringList>> grouped;
    QHash<QString, qsizetype> indexOf;
    for (const auto& header : headers) {
        const QString name = nameOf(header).toLower();
        const auto it = indexOf.constFind(name);
        if (it == indexOf.constEnd()) {
            indexOf.insert(name, grouped.size());
            grouped.append({name, QStringList{withoutControlCharacters(valueOf(header))}});
        } else {
            grouped[*it].second.append(withoutControlCharacters(valueOf(header)));
        }
    }
    return grouped;
}

QString errorTextOf(const std::exception_ptr& error) {
    return caughtErrorText(error);
}

} // namespace

platform::LazyTask<FlatHeaders, ProfileFailure> ProfileParser::downloadProfile(QString url, QString path,
                                                                               std::optional<HttpCancelToken> cancelToken,
                                                                               OnRetry onRetry) {
    // The lambda holds this pointer so that the parser outlives every suspension, even when the
    // caller lets go of it meanwhile.
    auto self = shared_from_this();
    return platform::ExceptionHandler::exceptionHandler(
        [self, url, path, cancelToken, onRetry]() -> QCoro::Task<Result<FlatHeaders, ProfileFailure>> {
            // Without a token from the caller a fresh one is made, so the code below need not tell
            // the two cases apart.
            const HttpCancelToken token = cancelToken.value_or(HttpCancelToken());
            for (int attempt = 1;; ++attempt) {
                std::optional<ProfileFailure> failure;
                try {
                    auto once = self->downloadOnce(url, path, token);
                    FlatHeaders headers = co_await once;
                    co_return headers;
                } catch (const ProfileFailure& thrown) {
                    // The failure is copied out of the handler because C++ allows no co_await
                    // inside a catch block, and the retry below has to wait. An exception of
                    // another type is not caught here and ends the loop without a retry.
                    failure = thrown;
                }
                const auto* download = std::get_if<ProfileDownloadFailure>(&failure->value());
                // A second attempt needs all of this: the first has just failed, the failure is a
                // download failure, its problem may pass, and the same answer is not expected
                // again. When attempt is 2 the failure is returned whatever its kind, which bounds
                // the loop.
                if (!download || attempt > 1 || !download->problem.mayPass() || download->sameWhenAskedAgain)
                    co_return std::unexpected(*failure);
                // Told before the pause, so the caller can show that a retry is coming while it is
                // still pending.
                if (onRetry)
                    onRetry(DownloadRetryNotice{*download, 2, 2});
                // A true result means the wait was cancelled; the caller then gets the
                // cancellation, not the download failure that led to the retry.
                if (co_await waitOrCancel(self->clock_, retryDelay, token))
                    co_return std::unexpected(ProfileFailure::cancelByUser(downloadCanceledMessage));
            }
        },
        [](const platform::Error& error) { return ProfileFailure::fromError(error); });
}

// Tries the two ways in turn and returns from inside whichever succeeds; reaching the end means
// both failed. Problems meant for choosing the reported failure go to outcomes, readable lines to
// details. An exception from the core adds only a line to details, so the client's own error then
// decides alone.
QCoro::Task<FlatHeaders> ProfileParser::downloadOnce(QString url, QString path, HttpCancelToken cancelToken) {
    auto self = shared_from_this();
    url = url.trimmed();
    QList<DownloadAttemptOutcome> outcomes;
    QStringList details;

    // The core's fetch first: the request leaves through the core's own network.
    std::optional<kcore::FetchUrlResponse> reply;
    std::exception_ptr coreError;
    try {
        auto pending = fetchUrl_(url, httpClient_->userAgent, cancelToken);
        reply = co_await pending;
    } catch (...) {
        // Kept for the check after both try blocks, where a cancellation is told apart from a core
        // that could not do the work.
        coreError = std::current_exception();
    }
    if (reply) {
        try {
            if (const auto problem = DownloadProblem::ofCore(*reply)) {
                // Without a fetch error the server did answer, but with a status that counts as a
                // problem: a 404 is recorded with status 404 and the line "core: HTTP 404".
                // Otherwise there is no status, and the core's own error text is used.
                const bool answered = reply->error() == kcore::FETCH_URL_ERROR_NONE;
                outcomes.append({*problem, answered ? std::optional<int>(reply->status_code()) : std::nullopt});
                details.append(QStringLiteral("core: ") +
                               (answered ? QStringLiteral("HTTP ") + QString::number(reply->status_code())
                                         : QString::fromStdString(reply->error_detail())));
            } else if (static_cast<qint64>(reply->body().size()) > maxSubscriptionBytes) {
                // The same cap as the client's own download: a larger profile is refused, not stored.
                outcomes.append({DownloadProblem::tooLarge, reply->status_code()});
                details.append(QStringLiteral("core: the body exceeds ") + QString::number(maxSubscriptionBytes) +
                               QStringLiteral(" bytes"));
            } else {
                // Written (and synced) on the thread pool: a body of megabytes would hold the window still.
                auto writing = platform::offThread([path, body = std::move(*reply->mutable_body())] {
                    writeProfileBytes(path, QByteArrayView(body.data(), static_cast<qsizetype>(body.size())));
                });
                // The headers are returned only once the file is written. A failed write throws
                // here, lands in the catch below and leads to the client's own download.
                co_await writing;
                co_return flattenHeaders(groupHeaders(
                    reply->headers(), [](const kcore::HttpHeader& h) { return QString::fromStdString(h.name()); },
                    [](const kcore::HttpHeader& h) { return QString::fromStdString(h.value()); }));
            }
        } catch (...) {
            coreError = std::current_exception();
        }
    }
    if (coreError) {
        // Without this check a cancelled core request would go on to start a second download.
        if (cancelToken.isCancelled())
            throw ProfileFailure::cancelByUser(downloadCanceledMessage);
        details.append(QStringLiteral("core: unavailable"));
        loggy().debug(QStringLiteral("core download of the profile failed: ") + errorTextOf(coreError));
    }
    // A problem, an oversized body and an exception have each left a line in details, so last()
    // has something to read.
    loggy().debug(QStringLiteral("core download of the profile failed, downloading it here: ") + details.last());

    // Then the client's own HTTP client.
    std::optional<HttpRequestError> httpError;
    // The HTTP client's own retry is off, since the loop in downloadProfile already repeats the
    // whole attempt. Errors other than HttpRequestError pass through to that caller.
    try {
        // A server named by its public name must not lead the client into this machine or its networks.
        auto download = httpClient_->download(
            url, path, cancelToken,
            {.retry = false,
             .maxBytes = maxSubscriptionBytes,
             .publicRedirectsOnly = innerLinkHostsOf(url) == InnerLinkHosts::publicOnly});
        const HttpResponse response = co_await download;
        co_return flattenHeaders(groupHeaders(
            response.headers, [](const auto& h) { return QString::fromUtf8(h.first); },
            [](const auto& h) { return QString::fromUtf8(h.second); }));
    } catch (const HttpRequestError& error) {
        httpError = error;
    }
    if (httpError->kind == HttpRequestError::Kind::cancelled)
        throw ProfileFailure::cancelByUser(downloadCanceledMessage);
    // Appended after the core's outcome, if there is one; the status search below relies on this
    // order.
    outcomes.append(
        {DownloadProblem::ofHttpError(*httpError), httpError->response ? httpError->response->statusCode : std::nullopt});
    details.append(QStringLiteral("app: ") + DownloadProblem::detailOfHttpError(*httpError).value_or(QString()));

    QList<DownloadProblem> problems;
    for (const auto& outcome : outcomes)
        problems.append(outcome.problem);
    const DownloadProblem winner = DownloadProblem::mostTelling(problems);
    std::optional<int> status;
    // The first outcome with the winning problem supplies the status, so when both ways failed
    // alike the core's status is reported.
    for (const auto& outcome : outcomes) {
        if (outcome.problem == winner) {
            status = outcome.status;
            break;
        }
    }
    loggy().warning(QStringLiteral("profile download failed: ") + winner.name() + QStringLiteral("; ") +
                    details.join(QStringLiteral("; ")));
    // The client reached the server and what came back was malformed, or led where it may not go.
    const bool sameWhenAskedAgain = httpError->cause && (httpError->cause->type == HttpErrorCause::Type::protocol ||
                                                          httpError->cause->type == HttpErrorCause::Type::format);
    // The last argument stops the loop in downloadProfile even for a problem that may otherwise
    // pass.
    throw ProfileFailure::download(winner, status, details.join(QLatin1Char('\n')), sameWhenAskedAgain);
}

// A single value becomes a string and several become an array: ("a", [1]) and ("b", [2, 3]) give
// {"a": "1", "b": ["2", "3"]}. The names must be distinct, as groupHeaders makes them, because a
// repeated one would be stored twice.
FlatHeaders ProfileParser::flattenHeaders(const QList<std::pair<QString, QStringList>>& headers) {
    // The ordered map of nlohmann::json derives from a std::vector of pairs; the cast reaches that
    // base, whose emplace_back does not compare keys.
    FlatHeaders flat;
    // The names are distinct: append to the object's entries without the ordered map's linear search per name.
    auto& entries = static_cast<std::vector<std::pair<const std::string, nlohmann::ordered_json>>&>(
        flat.values.get_ref<nlohmann::ordered_json::object_t&>());
    entries.reserve(static_cast<std::size_t>(headers.size()));
    for (const auto& [name, values] : headers) {
        if (values.size() == 1) {
            entries.emplace_back(name.toStdString(), values.first().toStdString());
            continue;
        }
        auto list = nlohmann::ordered_json::array();
        for (const QString& value : values)
            list.push_back(value.toStdString());
        entries.emplace_back(name.toStdString(), std::move(list));
    }
    return flat;
}
