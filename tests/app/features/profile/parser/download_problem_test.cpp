/*
 * Checks how a failed subscription download is classified and then put into words. A core reply or
 * an HTTP client error is mapped to one DownloadProblem, which gives the side at fault, the stop
 * that failed, whether it may pass, a code and translated advice. ProfileFailure then wraps the
 * problem with its status and detail, and turns them into the title and message a user sees. The
 * position of a problem in the enumeration doubles as its priority, so reordering the values
 * changes behavior and not just the table.
 */
#include "core/model/http_request_error.h"
#include "features/profile/model/download_problem.h"
#include "features/profile/model/profile_failure.h"
#include "gen/translations.h"

#include <gtest/gtest.h>
#include <kcore.pb.h>

namespace {

using P = DownloadProblem;
using Kind = HttpRequestError::Kind;
using Cause = HttpErrorCause;

// Pins the fixed properties of each problem along with its position.
TEST(DownloadProblemTest, TableOfSidesPassingStopsAndCodes) {
    struct Row {
        P problem;
        DownloadProblemSide side;
        bool mayPass;
        std::optional<int> stop;
        const char* codeWithout;
    };
    using S = DownloadProblemSide;
    // The rows must follow the order of P::values(), since the loop compares them by index.
    // Problems that come from an HTTP answer have "?" as their code when no status is known.
    // tooLarge is the exception among the first six, with a code of its own.
    const std::vector<Row> rows{
        {P::serverError, S::provider, true, 2, "?"},       {P::notFound, S::subscription, false, 2, "?"},
        {P::denied, S::subscription, false, 2, "?"},       {P::tooManyRequests, S::provider, true, 2, "?"},
        {P::badStatus, S::provider, false, 2, "?"},        {P::tooLarge, S::provider, false, 2, "TOO_LARGE"},
        {P::noInternet, S::network, true, 0, "NET_OFFLINE"}, {P::dns, S::network, true, 1, "DNS_NOT_FOUND"},
        {P::certificate, S::network, false, 1, "TLS_CERT"}, {P::reset, S::network, true, 1, "CONN_RESET"},
        {P::tls, S::network, true, 1, "TLS_FAILED"},       {P::refused, S::provider, true, 2, "CONN_REFUSED"},
        {P::timeout, S::network, true, 1, "NET_TIMEOUT"},  {P::unknown, S::unknown, true, std::nullopt, "UNKNOWN"},
    };
    // An assertion and not an expectation, because the loop indexes values() by row. It also makes
    // a newly added problem fail here until it gets a row.
    ASSERT_EQ(rows.size(), P::values().size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.problem.name().toStdString());
        EXPECT_EQ(P::values()[i], row.problem);
        EXPECT_EQ(row.problem.index(), static_cast<int>(i));
        EXPECT_EQ(row.problem.side(), row.side);
        EXPECT_EQ(row.problem.mayPass(), row.mayPass);
        EXPECT_EQ(row.problem.failedStop(), row.stop);
        EXPECT_EQ(row.problem.code(std::nullopt), QString::fromLatin1(row.codeWithout));
    }
    // For denied the status itself is the code, so 403 gives "403". A timeout keeps its name even
    // when handed 404, because the status did not cause it.
    EXPECT_EQ(P(P::denied).code(403), u"403");
    EXPECT_EQ(P(P::timeout).code(404), u"NET_TIMEOUT");
}

// The lowest index wins, wherever it stands in the list. serverError is 0, notFound 1, dns 7,
// timeout 12 and unknown 13, so {dns, serverError, unknown} gives serverError and {timeout, dns}
// gives dns. An empty list falls back to unknown.
TEST(DownloadProblemTest, MostTellingPrefersLowerIndexes) {
    EXPECT_EQ(P::mostTelling(std::vector<P>{P::timeout, P::notFound}), P::notFound);
    EXPECT_EQ(P::mostTelling(std::vector<P>{P::dns, P::serverError, P::unknown}), P::serverError);
    EXPECT_EQ(P::mostTelling(std::vector<P>{}), P::unknown);
    EXPECT_EQ(P::mostTelling(std::vector<P>{P::timeout, P::dns}), P::dns);
}

TEST(DownloadProblemTest, CoreReplies) {
    // The error defaults to none, so the calls with one argument test the status alone.
    const auto reply = [](int status, kcore::FetchUrlError error = kcore::FETCH_URL_ERROR_NONE) {
        kcore::FetchUrlResponse r;
        r.set_status_code(status);
        r.set_error(error);
        return r;
    };
    // No problem at all is an empty optional, which is different from P::unknown.
    EXPECT_EQ(P::ofCore(reply(204)), std::nullopt);
    EXPECT_EQ(P::ofCore(reply(200)), std::nullopt);
    // Statuses outside the success range without a problem of their own land here. 199 sits just
    // below that range, and 0 with no error set is still a bad status and not an unknown one.
    for (const int status : {0, 302, 418, 199})
        EXPECT_EQ(P::ofCore(reply(status)), P::badStatus) << status;
    EXPECT_EQ(P::ofCore(reply(410)), P::notFound);
    EXPECT_EQ(P::ofCore(reply(404)), P::notFound);
    EXPECT_EQ(P::ofCore(reply(401)), P::denied);
    EXPECT_EQ(P::ofCore(reply(429)), P::tooManyRequests);
    EXPECT_EQ(P::ofCore(reply(503)), P::serverError);
    // A reported error outranks the status: 200 together with OTHER is a failure, although 200
    // alone is none.
    EXPECT_EQ(P::ofCore(reply(200, kcore::FETCH_URL_ERROR_OTHER)), P::unknown);
    EXPECT_EQ(P::ofCore(reply(0, kcore::FETCH_URL_ERROR_TIMEOUT)), P::timeout);
    EXPECT_EQ(P::ofCore(reply(0, kcore::FETCH_URL_ERROR_DNS)), P::dns);
    EXPECT_EQ(P::ofCore(reply(0, kcore::FETCH_URL_ERROR_REFUSED)), P::refused);
    EXPECT_EQ(P::ofCore(reply(0, kcore::FETCH_URL_ERROR_RESET)), P::reset);
    EXPECT_EQ(P::ofCore(reply(0, kcore::FETCH_URL_ERROR_UNREACHABLE)), P::noInternet);
    EXPECT_EQ(P::ofCore(reply(0, kcore::FETCH_URL_ERROR_TLS)), P::tls);
    EXPECT_EQ(P::ofCore(reply(0, kcore::FETCH_URL_ERROR_CERTIFICATE)), P::certificate);
    EXPECT_EQ(P::ofCore(reply(0, kcore::FETCH_URL_ERROR_TOO_LARGE)), P::tooLarge);
    // Protobuf can carry enum numbers this build has no name for. A value such as 77 has to end as
    // unknown, not as success.
    EXPECT_EQ(P::ofCore(reply(0, static_cast<kcore::FetchUrlError>(77))), P::unknown);
}

// Builds a client error from just the parts a case needs. A response is attached only when a
// status is given, so leaving the status out stands for a request that got no answer.
HttpRequestError httpError(Kind kind, std::optional<int> status = std::nullopt, std::optional<Cause> cause = std::nullopt,
                           std::optional<QString> message = std::nullopt) {
    std::optional<HttpResponse> response;
    if (status)
        response = HttpResponse{.statusCode = status, .headers = {}, .body = {}};
    return HttpRequestError(kind, std::move(message), std::nullopt, std::move(response), std::move(cause));
}

TEST(DownloadProblemTest, HttpClientFailures) {
    struct Case {
        const char* name;
        HttpRequestError error;
        P expected;
    };
    // The cases also settle which clue wins. A connection error with status 200 is judged by its
    // cause, not by the status. Cause texts are matched without regard to case, as "RESET BY PEER"
    // and "CERTIFICATE" show. A receive time-out stays a timeout even if its message says
    // "certificate", and a handshake failure is tls unless its text speaks of a certificate.
    const std::vector<Case> cases{
        {"503", httpError(Kind::badResponse, 503), P::serverError},
        {"403", httpError(Kind::badResponse, 403), P::denied},
        {"404", httpError(Kind::badResponse, 404), P::notFound},
        {"status 200 reset in capitals",
         httpError(Kind::connectionError, 200, Cause(Cause::Type::socket, QStringLiteral("Connection RESET BY PEER"))),
         P::reset},
        {"timed out text",
         httpError(Kind::connectionError, std::nullopt, Cause(Cause::Type::socket, QStringLiteral("Connection timed out"))),
         P::timeout},
        {"refused", httpError(Kind::connectionError, std::nullopt, Cause(Cause::Type::socket, QStringLiteral("Connection refused"))),
         P::refused},
        {"receive time-out with certificate message", httpError(Kind::receiveTimeout, std::nullopt, std::nullopt, QStringLiteral("certificate")),
         P::timeout},
        {"connect time-out", httpError(Kind::connectTimeout), P::timeout},
        {"bad certificate kind", httpError(Kind::badCertificate), P::certificate},
        {"certificate cause", httpError(Kind::other, std::nullopt, Cause(Cause::Type::certificate, QStringLiteral("x"))),
         P::certificate},
        {"handshake plain", httpError(Kind::connectionError, std::nullopt, Cause(Cause::Type::handshake, QStringLiteral("alert 40"))),
         P::tls},
        {"handshake about a certificate",
         httpError(Kind::connectionError, std::nullopt, Cause(Cause::Type::handshake, QStringLiteral("bad CERTIFICATE"))),
         P::certificate},
        {"host lookup", httpError(Kind::connectionError, std::nullopt, Cause(Cause::Type::socket, QStringLiteral("Failed host lookup: x"))),
         P::dns},
        {"unreachable", httpError(Kind::connectionError, std::nullopt, Cause(Cause::Type::socket, QStringLiteral("Network is unreachable"))),
         P::noInternet},
        {"nothing known", httpError(Kind::other), P::unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(P::ofHttpError(c.error), c.expected) << c.name;
}

TEST(DownloadProblemTest, DetailOfHttpFailures) {
    // For a bad response the status says everything, so nothing follows it.
    EXPECT_EQ(P::detailOfHttpError(httpError(Kind::badResponse, 503)), u"HTTP 503");
    // The cause and its system error have the same text here, and it is printed once with the
    // errno. In the next case the two texts differ, so both appear, joined by a colon.
    EXPECT_EQ(P::detailOfHttpError(httpError(Kind::other, std::nullopt,
                                             Cause(Cause::Type::os, QStringLiteral("No space left"), Cause::OsError{QStringLiteral("No space left"), 28}))),
              u"No space left (errno 28)");
    EXPECT_EQ(P::detailOfHttpError(httpError(Kind::connectionError, std::nullopt,
                                             Cause(Cause::Type::socket, QStringLiteral("Connection failed"),
                                                   Cause::OsError{QStringLiteral("Connection refused"), 111}))),
              u"Connection failed: Connection refused (errno 111)");
    // A handshake cause gets a prefix, since a bare "alert" would not tell which step failed.
    EXPECT_EQ(P::detailOfHttpError(httpError(Kind::connectionError, std::nullopt,
                                             Cause(Cause::Type::handshake, QStringLiteral("alert")))),
              u"HandshakeError: alert");
    // With no status, message or cause, the name of the error kind is what remains.
    EXPECT_EQ(P::detailOfHttpError(httpError(Kind::receiveTimeout)), u"receiveTimeout");
    // An answer whose body could not be taken: the status, then what failed.
    const QString cut = QStringLiteral("Connection closed before the body ended");
    // The same text is given as both message and cause, yet it appears once after the status.
    EXPECT_EQ(P::detailOfHttpError(httpError(Kind::connectionError, 200, Cause(Cause::Type::socket, cut), cut)),
              u"HTTP 200, then: Connection closed before the body ended");
    EXPECT_EQ(P::detailOfHttpError(httpError(Kind::receiveTimeout, 206)), u"HTTP 206, then: receiveTimeout");
}

TEST(DownloadProblemTest, TextsTakeTheStatusOrItsStandIn) {
    const Translations t;
    EXPECT_TRUE(P(P::serverError).text(t, std::nullopt).why.contains(u"(code 500)"));
    EXPECT_TRUE(P(P::serverError).text(t, 502).why.contains(u"(code 502)"));
    EXPECT_TRUE(P(P::badStatus).text(t, std::nullopt).why.contains(u"(code 0)"));
    EXPECT_EQ(P(P::dns).text(t, std::nullopt).tips.size(), 3);
    EXPECT_EQ(P(P::unknown).text(t, std::nullopt).title, u"Couldn’t download the subscription");
}

TEST(ProfileFailureTest, PresentationOfADownloadFailure) {
    const Translations t;
    // An empty detail leaves out the "Details:" section, so the message ends with the error code.
    // The parts are the reason, the tips as bullets and the code, with a blank line between them.
    const auto bare = ProfileFailure::download(P::notFound, 404, QString()).present(t);
    EXPECT_EQ(bare.type, u"Subscription not found");
    EXPECT_EQ(bare.message, QStringLiteral("There’s no subscription at this link.\n\n• Check that you copied the whole "
                                           "link\n• Ask your VPN provider for a new link: the subscription may have "
                                           "been removed\n\nError code: 404"));
    const auto detailed =
        ProfileFailure::download(P::timeout, std::nullopt, QStringLiteral("core: unavailable\napp: x")).present(t);
    // With no status the code is the problem's own name for itself. A detail of several lines is
    // kept whole and comes last.
    EXPECT_TRUE(detailed.message->endsWith(u"Error code: NET_TIMEOUT\n\nDetails:\ncore: unavailable\napp: x"));
}

TEST(ProfileFailureTest, PresentationsAndTextForms) {
    const Translations t;
    // A failure with nothing to add has no message at all, which is not the same as an empty one.
    EXPECT_EQ(ProfileFailure::notFound().present(t), (Presentation{QStringLiteral("Profile not found"), std::nullopt}));
    EXPECT_EQ(ProfileFailure::invalidConfig(QStringLiteral("bad")).present(t),
              (Presentation{QStringLiteral("Invalid configuration"), QStringLiteral("bad")}));
    // The core's refusal of a configuration past the receive limit, in the client's own words.
    EXPECT_EQ(ProfileFailure::invalidConfig(QStringLiteral("The subscription is too large")).present(t),
              (Presentation{QStringLiteral("Invalid configuration"), t.errors().download().tooLarge().title()}));
    EXPECT_EQ(ProfileFailure::cancelByUser(QStringLiteral("m")).present(t).type, u"Canceled by user");
    EXPECT_EQ(ProfileFailure::unexpected().present(t).type, u"Unexpected error");
    EXPECT_EQ(ProfileFailure::notFound().toString(), u"ProfileFailure.notFound()");
    // The text forms list every field by name, and an unset field is written as null, as
    // configOptionFailure shows below.
    EXPECT_EQ(ProfileFailure::download(P::notFound, 404, QStringLiteral("d")).toString(),
              u"ProfileFailure.download(problem: DownloadProblem.notFound, statusCode: 404, detail: d)");
    EXPECT_EQ(ProfileFailure::cancelByUser(QStringLiteral("m")).toString(), u"ProfileFailure.cancelByUser(message: m)");
    EXPECT_EQ(ProfileFailure::invalidConfig(QStringLiteral("x")).toString(),
              u"ProfileFailure.invalidConfig(message: x, configOptionFailure: null)");
}

TEST(ProfileFailureTest, FromErrorKeepsProfileFailuresAndWrapsTheRest) {
    // A ProfileFailure that was thrown must come back as the same kind. Wrapping it would turn a
    // precise "not found" into a general "unexpected" message.
    const auto kept = ProfileFailure::fromError(std::make_exception_ptr(ProfileFailure::notFound()), {});
    EXPECT_TRUE(kept.is<ProfileNotFoundFailure>());
    const auto wrapped = ProfileFailure::fromError(std::make_exception_ptr(std::runtime_error("boom")), {});
    EXPECT_TRUE(wrapped.is<ProfileUnexpectedFailure>());
}

} // namespace
