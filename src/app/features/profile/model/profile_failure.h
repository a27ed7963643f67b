#pragma once

#include "core/model/failure.h"
#include "features/profile/model/download_problem.h"
#include "features/settings/model/config_option_failure.h"

#include <QString>
#include <optional>

// Why a profile operation failed.

class ProfileUnexpectedFailure : public Failure, public UnexpectedFailure {
public:
    ProfileUnexpectedFailure() = default;
    ProfileUnexpectedFailure(std::exception_ptr error, platform::StackTrace stackTrace = {})
        : UnexpectedFailure(std::move(error), std::move(stackTrace)) {}
    explicit ProfileUnexpectedFailure(const platform::Error& error)
        : UnexpectedFailure(error) {}

    Presentation present(const Translations& t) const override;
    QString toString() const override;
    bool operator==(const ProfileUnexpectedFailure& o) const {
        return sameCaughtError(error, o.error) && sameStackTrace(stackTrace, o.stackTrace);
    }
};

class ProfileNotFoundFailure : public Failure {
public:
    Presentation present(const Translations& t) const override;
    QString toString() const override;
    bool operator==(const ProfileNotFoundFailure&) const { return true; }
};

// A limit that every profile keeps (docs/http.md, "Limits"), and the most it allows.
struct ProfileLimit {
    enum class Kind { outbounds, jsonElements };
    Kind kind = Kind::outbounds;
    qint64 most = 0;

    bool operator==(const ProfileLimit&) const = default;
};

// Rejected by the core (message), the core options for the profile could not be built (configOptionFailure), or
// the content passes a limit of every profile (limit), which the client tells in its own sentence.
class ProfileInvalidConfigFailure : public Failure, public ExpectedFailure {
public:
    explicit ProfileInvalidConfigFailure(std::optional<QString> message = std::nullopt,
                                         std::optional<ConfigOptionFailure> configOptionFailure = std::nullopt,
                                         std::optional<ProfileLimit> limit = std::nullopt)
        : message(std::move(message))
        , configOptionFailure(std::move(configOptionFailure))
        , limit(limit) {}

    std::optional<QString> message;
    std::optional<ConfigOptionFailure> configOptionFailure;
    std::optional<ProfileLimit> limit;

    Presentation present(const Translations& t) const override;
    QString toString() const override;
    bool operator==(const ProfileInvalidConfigFailure& o) const {
        return message == o.message && configOptionFailure == o.configOptionFailure && limit == o.limit;
    }
};

// Both ways of the last download attempt failed: the most telling problem, the status of the first way that had
// it, and one detail line per way.
class ProfileDownloadFailure : public Failure, public ExpectedFailure {
public:
    ProfileDownloadFailure(DownloadProblem problem, std::optional<int> statusCode, QString detail,
                           bool sameWhenAskedAgain = false)
        : problem(problem)
        , statusCode(statusCode)
        , detail(std::move(detail))
        , sameWhenAskedAgain(sameWhenAskedAgain) {}

    DownloadProblem problem;
    std::optional<int> statusCode;
    QString detail;
    // The server's own answer could not be used (a malformed body, a redirect that is refused): asked again, it
    // answers the same, so a second attempt is not made whatever the problem.
    bool sameWhenAskedAgain = false;

    Presentation present(const Translations& t) const override;
    QString toString() const override;
    bool operator==(const ProfileDownloadFailure& o) const {
        return problem == o.problem && statusCode == o.statusCode && detail == o.detail &&
               sameWhenAskedAgain == o.sameWhenAskedAgain;
    }
};

class ProfileCancelByUserFailure : public Failure, public ExpectedFailure {
public:
    explicit ProfileCancelByUserFailure(QString message)
        : message(std::move(message)) {}

    QString message;

    Presentation present(const Translations& t) const override;
    QString toString() const override;
    bool operator==(const ProfileCancelByUserFailure& o) const { return message == o.message; }
};

class ProfileFailure : public FailureUnion<ProfileUnexpectedFailure, ProfileNotFoundFailure,
                                           ProfileInvalidConfigFailure, ProfileDownloadFailure,
                                           ProfileCancelByUserFailure> {
public:
    using FailureUnion::FailureUnion;

    static ProfileFailure unexpected(std::exception_ptr error = {}, platform::StackTrace stackTrace = {}) {
        return ProfileUnexpectedFailure(std::move(error), std::move(stackTrace));
    }
    static ProfileFailure unexpected(const platform::Error& error) { return ProfileUnexpectedFailure(error); }
    static ProfileFailure notFound() { return ProfileNotFoundFailure(); }
    static ProfileFailure invalidConfig(std::optional<QString> message = std::nullopt,
                                        std::optional<ConfigOptionFailure> configOptionFailure = std::nullopt) {
        return ProfileInvalidConfigFailure(std::move(message), std::move(configOptionFailure));
    }
    static ProfileFailure overLimit(ProfileLimit limit) {
        return ProfileInvalidConfigFailure(std::nullopt, std::nullopt, limit);
    }
    static ProfileFailure download(DownloadProblem problem, std::optional<int> statusCode, QString detail,
                                   bool sameWhenAskedAgain = false) {
        return ProfileDownloadFailure(problem, statusCode, std::move(detail), sameWhenAskedAgain);
    }
    static ProfileFailure cancelByUser(QString message) { return ProfileCancelByUserFailure(std::move(message)); }

    // A thrown profile failure (the union or one of its cases) unchanged; anything else as unexpected. Never throws.
    static ProfileFailure fromError(const std::exception_ptr& error, const platform::StackTrace& stackTrace);
    static ProfileFailure fromError(const platform::Error& error) {
        return fromError(error.exception, error.stackTrace);
    }

    bool operator==(const ProfileFailure& other) const { return value() == other.value(); }
};

// One failed way of a download attempt.
struct DownloadAttemptOutcome {
    DownloadProblem problem;
    std::optional<int> status;

    bool operator==(const DownloadAttemptOutcome&) const = default;
};

// Handed to the on-retry callback of a download before the second attempt.
struct DownloadRetryNotice {
    ProfileDownloadFailure failure;
    int next = 2;
    int of = 2;

    bool operator==(const DownloadRetryNotice&) const = default;
};
