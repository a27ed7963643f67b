#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <span>

class HttpRequestError;
class Translations;
namespace kcore {
class FetchUrlResponse;
}

// Where the cause of a failed download lies.
enum class DownloadProblemSide { network, provider, subscription, unknown };
QString toString(DownloadProblemSide side);

// What the user is told about a download problem.
struct DownloadProblemText {
    QString title;
    QString why;
    QStringList tips;

    bool operator==(const DownloadProblemText&) const = default;
};

// Why a subscription could not be downloaded. The order is the order of how much each problem tells: an answer of
// the provider beats every network problem, and any known problem beats unknown.
class DownloadProblem {
public:
    enum Value : int {
        serverError,
        notFound,
        denied,
        tooManyRequests,
        badStatus,
        tooLarge,
        noInternet,
        dns,
        certificate,
        reset,
        tls,
        refused,
        timeout,
        unknown
    };
    static constexpr int count = 14;

    constexpr DownloadProblem(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static std::array<DownloadProblem, count> values();

    int index() const { return value_; }
    // The value's name ("serverError").
    QString name() const;
    // "DownloadProblem.serverError"
    QString toString() const;

    DownloadProblemSide side() const;
    // A retry may help: false exactly for notFound, denied, badStatus, tooLarge and certificate.
    bool mayPass() const;
    // The stop of the path that failed: 0 the device, 1 the internet, 2 the provider's server; none for unknown.
    std::optional<int> failedStop() const;
    // The status in decimal ("?" without one) for the HTTP answers, else the fixed code ("NET_TIMEOUT").
    QString code(std::optional<int> status) const;
    DownloadProblemText text(const Translations& t, std::optional<int> status) const;

    // The one with the lowest index; unknown when none is given.
    static DownloadProblem mostTelling(std::span<const DownloadProblem> problems);
    // A status outside 200..299: serverError, denied, notFound, tooManyRequests or badStatus.
    static DownloadProblem ofStatus(int status);
    // None when the core's fetch succeeded (no error and a 2xx status).
    static std::optional<DownloadProblem> ofCore(const kcore::FetchUrlResponse& reply);
    static DownloadProblem ofHttpError(const HttpRequestError& error);
    // One line of technical detail about a failure of the HTTP client: the status of a refusal, else what failed
    // (after the status of an answer whose body could not be taken).
    static std::optional<QString> detailOfHttpError(const HttpRequestError& error);

private:
    Value value_;
};
