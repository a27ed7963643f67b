/*
 * Checks how errors become a title and an optional detail for the user. ErrorPresenter is fed
 * thrown exceptions, failure unions and plain values; it looks through an unexpected failure to
 * the error it wraps, lets other failures present themselves, treats HTTP errors as their own
 * presenter does and gives some database refusals a sentence. What is left gets a general title.
 * Three local failure types make up the union used here, and the expected texts are those of a
 * default Translations.
 */
#include "core/db/db_exceptions.h"
#include "core/model/error_presenter.h"
#include "core/model/grpc_call_error.h"
#include "gen/translations.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A failure union shaped like the real ones: an unexpected variant and an expected one.
struct PresenterUnexpected : Failure, UnexpectedFailure {
    // Without a wrapped error the failure has to present itself, which one of the cases relies on.
    PresenterUnexpected() = default;
    explicit PresenterUnexpected(const platform::Error& error)
        : UnexpectedFailure(error) {}
    Presentation present(const Translations& t) const override { return {t.errors().profiles().unexpected(), {}}; }
    QString toString() const override { return u"SampleFailure.unexpected()"_s; }
};
struct PresenterInvalid : Failure, ExpectedFailure {
    Presentation present(const Translations& t) const override {
        return {t.errors().profiles().invalidConfig(), u"bad outbound"_s};
    }
    QString toString() const override { return u"SampleFailure.invalidConfig()"_s; }
};
// Presenting must survive a failure that throws while giving its text; the result is the general
// title with no detail.
struct PresenterBroken : Failure {
    Presentation present(const Translations&) const override { throw std::logic_error("no text"); }
    QString toString() const override { return u"SampleFailure.broken()"_s; }
};
using PresenterFailure = FailureUnion<PresenterUnexpected, PresenterInvalid, PresenterBroken>;

// Wraps a value as if it had been thrown, for use in a table. The type captured is the static type
// E, so a union stays a union, and types not derived from std::exception, such as int, work too.
template <typename E> std::exception_ptr thrownError(E error) {
    return std::make_exception_ptr(std::move(error));
}

struct PairCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold just
    // letters, digits or underscores.
    const char* name;
    // May be null: the last case expects that to read like an object of unknown type.
    std::exception_ptr error;
    Presentation expected;
};

class ErrorToPair : public testing::TestWithParam<PairCase> {};

TEST_P(ErrorToPair, PresentsTheFirstRuleThatApplies) {
    const Translations t;
    // The order of the rules shows where several could apply. An unexpected failure wrapping
    // PresenterInvalid gives "Invalid configuration" with the detail "bad outbound", so the
    // wrapped error is presented in turn, ahead of the outer failure's own text.
    EXPECT_EQ(ErrorPresenter(t).errorToPair(GetParam().error), GetParam().expected);
}

// Failures and timeouts without a detail keep it nullopt, whereas errors with no rule of their own
// show their raw text there. SQLite's cannot-open code shares the read-only sentence, while
// corruption keeps the general title with its raw text.
INSTANTIATE_TEST_SUITE_P(
    Rules, ErrorToPair,
    testing::Values(
        PairCase{"GrpcMessageIsTheDetail",
                 thrownError(GrpcCallError{14, u"core unreachable"_s}),
                 {u"Unexpected error"_s, u"core unreachable"_s}},
        PairCase{"GrpcWithoutMessageUsesItsTextForm",
                 thrownError(GrpcCallError{14, std::nullopt}),
                 {u"Unexpected error"_s, u"gRPC Error (code: 14, message: null)"_s}},
        // The nested error wins over the union's own text.
        PairCase{"UnexpectedPresentsItsNestedError",
                 thrownError(PresenterFailure(PresenterUnexpected(platform::Error::of(HttpRequestError{
                     HttpRequestError::Kind::receiveTimeout, u"read timed out"_s})))),
                 {u"Connection timeout"_s, std::nullopt}},
        PairCase{"UnexpectedWithoutNestedErrorPresentsItself",
                 thrownError(PresenterFailure(PresenterUnexpected())),
                 {u"Unexpected error"_s, std::nullopt}},
        PairCase{"UnexpectedNestingAFailure",
                 thrownError(
                     PresenterFailure(PresenterUnexpected(platform::Error::of(PresenterFailure(PresenterInvalid()))))),
                 {u"Invalid configuration"_s, u"bad outbound"_s}},
        PairCase{"FailurePresentsItself",
                 thrownError(PresenterFailure(PresenterInvalid())),
                 {u"Invalid configuration"_s, u"bad outbound"_s}},
        PairCase{"FailureWhosePresentThrows",
                 thrownError(PresenterFailure(PresenterBroken())),
                 {u"Unexpected error"_s, std::nullopt}},
        // Database refusals a user can act on get a sentence; the raw text stays as the detail.
        PairCase{"DatabaseLockedDuringAnAdd",
                 thrownError(PresenterFailure(PresenterUnexpected(platform::Error::of(
                     SqliteException(SQLITE_BUSY, SQLITE_BUSY, u"database is locked"_s, u"BEGIN IMMEDIATE"_s))))),
                 {u"The saved profiles are in use by another program, perhaps a second copy of Quillmarsh. Close it, "
                  "then try again."_s,
                  u"SqliteException(5): database is locked, while running: BEGIN IMMEDIATE"_s}},
        PairCase{"DatabaseReadOnly",
                 thrownError(SqliteException(SQLITE_READONLY, SQLITE_READONLY, u"attempt to write a readonly database"_s)),
                 {u"Quillmarsh can't write its saved profiles: their folder or file is read-only. Make them writable "
                  "for your user, then try again."_s,
                  u"SqliteException(8): attempt to write a readonly database"_s}},
        PairCase{"DatabaseFolderRefusesItsJournal",
                 thrownError(SqliteException(SQLITE_CANTOPEN, SQLITE_CANTOPEN, u"unable to open database file"_s)),
                 {u"Quillmarsh can't write its saved profiles: their folder or file is read-only. Make them writable "
                  "for your user, then try again."_s,
                  u"SqliteException(14): unable to open database file"_s}},
        PairCase{"DiskFullUnderTheDatabase",
                 thrownError(SqliteException(SQLITE_FULL, SQLITE_FULL, u"database or disk is full"_s)),
                 {u"The disk is full, so the change couldn't be saved. Free some space, then try again."_s,
                  u"SqliteException(13): database or disk is full"_s}},
        PairCase{"DatabaseDamageIsNoSentence",
                 thrownError(SqliteException(SQLITE_CORRUPT, SQLITE_CORRUPT, u"database disk image is malformed"_s)),
                 {u"Unexpected error"_s, u"SqliteException(11): database disk image is malformed"_s}},
        PairCase{"ThrownText", thrownError(u"disk full"_s), {u"Unexpected error"_s, u"disk full"_s}},
        PairCase{"StdException", thrownError(std::runtime_error("bad state")), {u"Unexpected error"_s, u"bad state"_s}},
        PairCase{"UnknownObject", thrownError(42), {u"Unexpected error"_s, u"unknown error"_s}},
        PairCase{"NoError", std::exception_ptr(), {u"Unexpected error"_s, u"unknown error"_s}}),
    [](const testing::TestParamInfo<PairCase>& param) { return std::string(param.param.name); });

struct HttpCase {
    HttpRequestError::Kind kind;
    Presentation expected;
};

TEST(HttpErrorPresenter, PresentsEachKind) {
    using Kind = HttpRequestError::Kind;
    // The same detail goes in for all kinds, so the timeouts' nullopt shows that it is dropped and
    // not merely absent.
    const QString detail = u"handshake failed"_s;
    const HttpCase cases[] = {
        {Kind::connectTimeout, {u"Connection timeout"_s, std::nullopt}},
        {Kind::sendTimeout, {u"Connection timeout"_s, std::nullopt}},
        {Kind::receiveTimeout, {u"Connection timeout"_s, std::nullopt}},
        {Kind::badCertificate, {u"Invalid certificate"_s, detail}},
        {Kind::badResponse, {u"Invalid server response"_s, detail}},
        {Kind::connectionError, {u"Connection error"_s, detail}},
        {Kind::cancelled, {u"Unexpected connection error"_s, detail}},
        {Kind::other, {u"Unexpected connection error"_s, detail}},
    };
    const Translations t;
    for (const HttpCase& c : cases) {
        const HttpRequestError error{c.kind, detail};
        EXPECT_EQ(HttpErrorPresenter(t).present(error), c.expected) << error.toString().toStdString();
        // The general presenter must give the same answer as the HTTP one, or the two entry points
        // would drift apart.
        EXPECT_EQ(ErrorPresenter(t).errorToPair(error), c.expected) << error.toString().toStdString();
    }
}

TEST(ErrorPresenter, PresentsFailureValuesAndAnyValueAsIfThrown) {
    const Translations t;
    const ErrorPresenter presenter(t);
    const PresenterFailure nested(
        PresenterUnexpected(platform::Error::of(HttpRequestError{HttpRequestError::Kind::connectTimeout, {}})));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(presenter.errorToPair(nested), (Presentation{u"Connection timeout"_s, std::nullopt}));
    EXPECT_EQ(presenter.errorToPair(std::runtime_error("x")), (Presentation{u"Unexpected error"_s, u"x"_s}));
    // The short form is the title alone; the detail "x" is dropped.
    EXPECT_EQ(presenter.presentShortError(platform::Error::of(u"x"_s)), u"Unexpected error"_s);
}

TEST(ErrorPresenter, PresentErrorTitlesWithTheActionAndKeepsNoTrailingLineBreak) {
    const Translations t;
    const ErrorPresenter presenter(t);
    const QString action = u"Failed to update profile"_s;

    // The action takes the title's place and the former title moves into the detail, followed by a
    // line break and the former detail if there is one. The timeout has none, so its text ends
    // without a break.
    EXPECT_EQ(presenter.presentError(PresenterFailure(PresenterInvalid()), action),
              (Presentation{action, u"Invalid configuration\nbad outbound"_s}));
    EXPECT_EQ(presenter.presentError(HttpRequestError{HttpRequestError::Kind::receiveTimeout, {}}, action),
              (Presentation{action, u"Connection timeout"_s}));
}

TEST(FailureMarkers, AreReadFromTheActiveVariant) {
    const PresenterFailure unexpected(PresenterUnexpected(platform::Error::of(u"x"_s)));
    // Braces matter here: with parentheses this would declare a function, not a variable.
    const PresenterFailure invalid{PresenterInvalid()};

    // The markers are base classes of the variants, so the helpers have to look at the variant the
    // union holds at the moment; the same union type answers differently for the two values.
    ASSERT_NE(asUnexpectedFailure(unexpected), nullptr);
    EXPECT_TRUE(asUnexpectedFailure(unexpected)->error);
    EXPECT_FALSE(isExpectedFailure(unexpected));
    EXPECT_EQ(asUnexpectedFailure(invalid), nullptr);
    EXPECT_TRUE(isExpectedFailure(invalid));
    EXPECT_FALSE(isExpectedMeasuredFailure(invalid));
    EXPECT_EQ(invalid.toString(), u"SampleFailure.invalidConfig()"_s);
}

} // namespace
