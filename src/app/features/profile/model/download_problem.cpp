/*
 * Sorts download failures into a fixed set of problems and supplies what is shown for each. A
 * failure enters through ofCore() or ofHttpError(), and both hand a status outside 2xx to
 * ofStatus(); mostTelling() reduces several problems to one by index. Side, retry hint, failed
 * stop and code come from a constant table, while the wording comes from the translations in
 * text(). The table is addressed by enum value, so its rows must stay in the order of the enum.
 */
#include "features/profile/model/download_problem.h"

#include "core/model/http_request_error.h"
#include "gen/translations.h"
#include "kcore.pb.h"

namespace {

struct Row {
    const char* name;
    DownloadProblemSide side;
    bool mayPass;
    std::optional<int> failedStop;
    // Empty: the HTTP status is the code.
    const char* code;
};

using S = DownloadProblemSide;
// clang-format off
constexpr std::array<Row, DownloadProblem::count> rows{{
    {"serverError",     S::provider,     true,  2, ""},
    {"notFound",        S::subscription, false, 2, ""},
    {"denied",          S::subscription, false, 2, ""},
    {"tooManyRequests", S::provider,     true,  2, ""},
    {"badStatus",       S::provider,     false, 2, ""},
    {"tooLarge",        S::provider,     false, 2, "TOO_LARGE"},
    {"noInternet",      S::network,      true,  0, "NET_OFFLINE"},
    {"dns",             S::network,      true,  1, "DNS_NOT_FOUND"},
    {"certificate",     S::network,      false, 1, "TLS_CERT"},
    {"reset",           S::network,      true,  1, "CONN_RESET"},
    {"tls",             S::network,      true,  1, "TLS_FAILED"},
    {"refused",         S::provider,     true,  2, "CONN_REFUSED"},
    {"timeout",         S::network,      true,  1, "NET_TIMEOUT"},
    {"unknown",         S::unknown,      true,  std::nullopt, "UNKNOWN"},
}};
// clang-format on

const Row& rowOf(DownloadProblem problem) {
    // Position is the only link between problem and row: timeout has value 12 and finds the
    // thirteenth row, "NET_TIMEOUT". A value inserted in the enum without a row at the same place
    // would shift the facts of those after it.
    return rows[static_cast<std::size_t>(problem.index())];
}

bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

// The comparison is case-sensitive, so needles must be lower case to match the lowered text that
// ofHttpError() passes.
bool containsAny(const QString& text, std::initializer_list<const char*> needles) {
    for (const char* needle : needles)
        if (text.contains(QLatin1String(needle)))
            return true;
    return false;
}

// A template because the translation nodes are of different types. It fits those whose why() takes
// no argument; serverError and badStatus need the status and are built by hand in text().
template <typename Node> DownloadProblemText plainText(const Node& node) {
    return {node.title(), node.why(), node.tips()};
}

// What failed, from the cause (the kind without one).
QString detailOfCause(const HttpRequestError& error) {
    using Type = HttpErrorCause::Type;
    if (!error.cause)
        return HttpRequestError::kindName(error.kind);

    const HttpErrorCause& cause = *error.cause;
    const auto errnoText = [](const HttpErrorCause::OsError& os) -> QString {
        return os.message + QStringLiteral(" (errno ") + QString::number(os.errorCode) + QLatin1Char(')');
    };
    switch (cause.type) {
    case Type::os:
        // The message and the number sit in different places of the cause, so they are joined
        // first. "Broken pipe" with code 32 becomes "Broken pipe (errno 32)"; without an OS error
        // the number is 0.
        return errnoText({cause.message, cause.osError ? cause.osError->errorCode : 0});
    case Type::socket:
        if (cause.osError)
            return cause.message + QStringLiteral(": ") + errnoText(*cause.osError);
        return cause.message;
    case Type::tls:
    case Type::handshake:
    case Type::certificate: {
        // The type name leads the line, and an OS error adds its message but not its number.
        QString line = HttpErrorCause::typeName(cause.type) + QStringLiteral(": ") + cause.message;
        if (cause.osError)
            line += QStringLiteral(": ") + cause.osError->message;
        return line;
    }
    // These types use the general form below. Naming them instead of writing a default lets the
    // compiler warn when a new type is not handled.
    case Type::protocol:
    case Type::format:
    case Type::limit:
        break;
    }
    return cause.toString();
}

} // namespace

QString toString(DownloadProblemSide side) {
    switch (side) {
    case DownloadProblemSide::network:
        return QStringLiteral("DownloadProblemSide.network");
    case DownloadProblemSide::provider:
        return QStringLiteral("DownloadProblemSide.provider");
    case DownloadProblemSide::subscription:
        return QStringLiteral("DownloadProblemSide.subscription");
    case DownloadProblemSide::unknown:
        break;
    }
    return QStringLiteral("DownloadProblemSide.unknown");
}

std::array<DownloadProblem, DownloadProblem::count> DownloadProblem::values() {
    return {serverError, notFound, denied, tooManyRequests, badStatus, tooLarge, noInternet,
            dns,         certificate, reset, tls,           refused,   timeout,  unknown};
}

QString DownloadProblem::name() const {
    return QString::fromLatin1(rowOf(*this).name);
}

QString DownloadProblem::toString() const {
    return QStringLiteral("DownloadProblem.") + name();
}

DownloadProblemSide DownloadProblem::side() const {
    return rowOf(*this).side;
}

bool DownloadProblem::mayPass() const {
    return rowOf(*this).mayPass;
}

std::optional<int> DownloadProblem::failedStop() const {
    return rowOf(*this).failedStop;
}

QString DownloadProblem::code(std::optional<int> status) const {
    // An empty code in the table marks the problems that stem from an HTTP answer. notFound with
    // 404 gives "404", while tooLarge gives "TOO_LARGE" even if a status is passed.
    const char* fixed = rowOf(*this).code;
    if (*fixed != '\0')
        return QString::fromLatin1(fixed);
    return status ? QString::number(*status) : QStringLiteral("?");
}

DownloadProblemText DownloadProblem::text(const Translations& t, std::optional<int> status) const {
    const auto& d = t.errors().download();
    switch (value_) {
    case serverError:
        // The sentence has a place for the number, so 500 is used when no status is known.
        return {d.serverError().title(), d.serverError().why(status.value_or(500)), d.serverError().tips()};
    case notFound:
        return plainText(d.notFound());
    case denied:
        return plainText(d.denied());
    case tooManyRequests:
        return plainText(d.tooManyRequests());
    case badStatus:
        return {d.badStatus().title(), d.badStatus().why(status.value_or(0)), d.badStatus().tips()};
    case tooLarge:
        return plainText(d.tooLarge());
    case noInternet:
        return plainText(d.noInternet());
    case dns:
        return plainText(d.dns());
    case certificate:
        return plainText(d.certificate());
    case reset:
        return plainText(d.reset());
    case tls:
        return plainText(d.tls());
    case refused:
        return plainText(d.refused());
    case timeout:
        return plainText(d.timeout());
    case unknown:
        break;
    }
    return plainText(d.unknown());
}

// The search starts at unknown, the highest index, so an empty span yields unknown and any other
// problem replaces it. Of timeout (12), dns (7) and refused (11), dns wins.
DownloadProblem DownloadProblem::mostTelling(std::span<const DownloadProblem> problems) {
    DownloadProblem best = unknown;
    for (const DownloadProblem problem : problems)
        if (problem.index() < best.index())
            best = problem;
    return best;
}

// Everything from 500 up is the server's error, with no upper limit. Whatever no test catches,
// such as 302 or 400, becomes badStatus. A 2xx status would end there too, so callers must rule it
// out with isSuccess() first.
DownloadProblem DownloadProblem::ofStatus(int status) {
    if (status >= 500)
        return serverError;
    if (status == 401 || status == 403)
        return denied;
    if (status == 404 || status == 410)
        return notFound;
    if (status == 429)
        return tooManyRequests;
    return badStatus;
}

std::optional<DownloadProblem> DownloadProblem::ofCore(const kcore::FetchUrlResponse& reply) {
    switch (reply.error()) {
    case kcore::FETCH_URL_ERROR_NONE:
        // The status counts only when the core reports no error; with an error set, the error
        // alone decides.
        if (isSuccess(reply.status_code()))
            return std::nullopt;
        return ofStatus(reply.status_code());
    case kcore::FETCH_URL_ERROR_TIMEOUT:
        return timeout;
    case kcore::FETCH_URL_ERROR_DNS:
        return dns;
    case kcore::FETCH_URL_ERROR_REFUSED:
        return refused;
    case kcore::FETCH_URL_ERROR_RESET:
        return reset;
    case kcore::FETCH_URL_ERROR_UNREACHABLE:
        return noInternet;
    case kcore::FETCH_URL_ERROR_TLS:
        return tls;
    case kcore::FETCH_URL_ERROR_CERTIFICATE:
        return certificate;
    case kcore::FETCH_URL_ERROR_TOO_LARGE:
        return tooLarge;
    // Also takes error values that have no case here, so an unfamiliar one still gives a usable
    // problem.
    default:
        return unknown;
    }
}

// Goes from the firmest evidence to the weakest: a refusing status, then the typed kind and cause,
// then the wording of the messages, and last the bare fact that TLS failed. The order decides the
// result whenever several of them apply.
DownloadProblem DownloadProblem::ofHttpError(const HttpRequestError& error) {
    using Kind = HttpRequestError::Kind;
    // Empty both without a response and with a response that has no status. A 2xx status passes
    // the next test, because the failure then came after the answer had begun.
    const std::optional<int> status = error.response ? error.response->statusCode : std::nullopt;
    if (status && !isSuccess(*status))
        return ofStatus(*status);
    if (error.kind == Kind::connectTimeout || error.kind == Kind::sendTimeout || error.kind == Kind::receiveTimeout)
        return timeout;
    if (error.kind == Kind::badCertificate ||
        (error.cause && error.cause->type == HttpErrorCause::Type::certificate))
        return certificate;
    // The body (or what it decompresses to) went past the client's size limit.
    if (error.cause && error.cause->type == HttpErrorCause::Type::limit)
        return tooLarge;

    // The telling words may be in the cause or in the message, so both are searched as one text.
    // The blank between them keeps their ends from forming a false match.
    const QString text =
        ((error.cause ? error.cause->toString() : QString()) + QLatin1Char(' ') + error.message.value_or(QString()))
            .toLower();
    // Tested before the other wordings, so a failed handshake that mentions a certificate is not
    // reported as a general tls problem.
    if (text.contains(QLatin1String("certificate")))
        return certificate;
    // Name lookup failures are worded differently across platforms, hence several phrases for one
    // problem.
    if (containsAny(text, {"failed host lookup", "nodename nor servname", "no address"}))
        return dns;
    if (containsAny(text, {"network is unreachable", "no route to host"}))
        return noInternet;
    if (text.contains(QLatin1String("refused")))
        return refused;
    // A connection cut during the handshake belongs here, so this has to come before the tls test
    // at the end.
    if (containsAny(text,
                    {"reset by peer", "connection reset", "forcibly closed", "terminated during handshake", "broken pipe"}))
        return reset;
    if (text.contains(QLatin1String("timed out")))
        return timeout;

    // Reached only when no wording gave a closer reason. A handshake that was refused or timed out
    // has already returned as refused or timeout.
    if (error.cause && (error.cause->type == HttpErrorCause::Type::tls || error.cause->type == HttpErrorCause::Type::handshake))
        return tls;
    return unknown;
}

std::optional<QString> DownloadProblem::detailOfHttpError(const HttpRequestError& error) {
    const std::optional<int> status = error.response ? error.response->statusCode : std::nullopt;
    // A refusal is fully described by its status, so any cause is left out.
    if (status && !isSuccess(*status))
        return QStringLiteral("HTTP ") + QString::number(*status);
    const QString what = detailOfCause(error);
    if (!status)
        return what;
    // The server said yes, and then the body could not be taken: that is what happened, not the status.
    QString line = QStringLiteral("HTTP ") + QString::number(*status) + QStringLiteral(", then: ");
    // The message is added only if the cause's text does not already contain it. Status 200,
    // message "Body failed" and cause "Connection closed" give "HTTP 200, then: Body failed
    // (Connection closed)".
    if (error.message && !what.contains(*error.message))
        return line + *error.message + QStringLiteral(" (") + what + QLatin1Char(')');
    return line + what;
}
