/*
 * Pins down the value behaviour of ConnectionFailure and ConnectionStatus: log text, translated
 * presentation, equality, hashes and the conversion of caught exceptions. Tables drive the text
 * and conversion checks, with one parameterized test body per table, while equality is tested by
 * building the same value twice and comparing the results. Failures that need a stack trace share
 * one captured trace, so that a difference between two of them comes from the error alone. A new
 * variant needs a row in the matching table, as nothing here lists the variants by itself.
 */
#include "channel/method_result.h"
#include "features/connection/model/connection_status.h"
#include "gen/translations.h"

#include <QVariant>
#include <gtest/gtest.h>

#include <functional>

namespace {

using platform::MethodError;
using platform::MethodErrorException;

// Captured once for the whole file. Equality of unexpected failures takes the trace into account,
// so capturing a new one for each value could make equal errors compare unequal.
const platform::StackTrace trace = platform::StackTrace::current();

// Gives the failure the shared trace; building UnexpectedConnectionFailure from the error alone
// leaves the trace out, and the two forms are not equal.
ConnectionFailure unexpectedOf(std::exception_ptr error) {
    return UnexpectedConnectionFailure(std::move(error), trace);
}

// Both the inner error and its trace are empty, which is why the expected text reads null for each
// of them, and the outer message is null as well.
ConnectionFailure optionFailure() {
    return InvalidConfigOption(ConfigOptionFailure::unexpected(platform::Error{nullptr, {}}));
}

// --- Failures: text forms and presentation ---

struct FailureCase {
    const char* name;
    // Built from a single variant such as MissingPrivilege() through implicit conversion, so the
    // rows need not name ConnectionFailure.
    ConnectionFailure failure;
    QString text;
    // Holds the title and then the detail; {} in second place means that no detail is shown, where
    // the log text would say null.
    Presentation presented;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of a
    // dump of the object's bytes.
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class ConnectionFailureForms : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConnectionFailureForms, TextAndPresentation) {
    // Default translations supply the English strings that the table expects, so a change to those
    // strings must be repeated in the rows.
    const Translations t;
    EXPECT_EQ(GetParam().failure.toString(), GetParam().text);
    EXPECT_EQ(GetParam().failure.present(t), GetParam().presented);
}

const QString privilegeMsg = QStringLiteral(
    "VPN mode needs the VPN service, which was not installed. Choose another service mode, or connect again and "
    "allow the installation.");

// Errors need not derive from std::exception: a thrown QString reads as its text and a thrown list
// as its items, so {1, "a"} becomes [1, a] in both the log text and the detail. The ConfigOption
// row expects the title "Unexpected error", not the "Unexpected failure" used for
// UnexpectedConnectionFailure.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionFailureForms,
    ::testing::Values(
        FailureCase{"UnexpectedWithoutError", UnexpectedConnectionFailure(),
                    "ConnectionFailure.unexpected(error: null, stackTrace: null)", {"Unexpected failure", {}}},
        FailureCase{"UnexpectedWithText", UnexpectedConnectionFailure(std::make_exception_ptr(QStringLiteral("x"))),
                    "ConnectionFailure.unexpected(error: x, stackTrace: null)", {"Unexpected failure", "x"}},
        FailureCase{"UnexpectedWithList",
                    UnexpectedConnectionFailure(std::make_exception_ptr(QVariantList{1, QStringLiteral("a")})),
                    "ConnectionFailure.unexpected(error: [1, a], stackTrace: null)",
                    {"Unexpected failure", "[1, a]"}},
        FailureCase{"VpnPermission", MissingVpnPermission(QStringLiteral("approve")),
                    "ConnectionFailure.missingVpnPermission(message: approve)",
                    {"Missing VPN permission", "approve"}},
        FailureCase{"VpnPermissionWithoutMessage", MissingVpnPermission(),
                    "ConnectionFailure.missingVpnPermission(message: null)", {"Missing VPN permission", {}}},
        FailureCase{"NotificationPermission", MissingNotificationPermission(QStringLiteral("m")),
                    "ConnectionFailure.missingNotificationPermission(message: m)",
                    {"Missing notification permission", "m"}},
        FailureCase{"Privilege", MissingPrivilege(), "ConnectionFailure.missingPrivilege()",
                    {"Missing privilege", privilegeMsg}},
        FailureCase{"ConfigOption", optionFailure(),
                    "ConnectionFailure.invalidConfigOption(message: null, configOptionFailure: "
                    "ConfigOptionFailure.unexpected(error: null, stackTrace: null))",
                    {"Unexpected error", {}}},
        FailureCase{"Config", InvalidConfig(QStringLiteral("empty")), "ConnectionFailure.invalidConfig(message: empty)",
                    {"Invalid configuration", "empty"}},
        // The misspelling is the established log text.
        FailureCase{"WarpLicense", MissingWarpLicense(), "ConnectionFailure.missiingWarpLicense()",
                    {"WARP license required", "This profile uses WARP. Accept the WARP license to continue."}},
        FailureCase{"PsiphonLicense", MissingPsiphonLicense(), "ConnectionFailure.missingPsiphonLicense()",
                    {"Psiphon license required",
                     "This profile uses Psiphon. Accept the Psiphon license to continue."}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- Failures: equality and hashes ---

TEST(ConnectionFailure, UnexpectedErrorsCompareListsAndMapsByContent) {
    // Every call creates a new exception object, so two results can be equal only if the thrown
    // lists are compared by content and not by pointer.
    const auto list = [](QVariantList items) { return unexpectedOf(std::make_exception_ptr(std::move(items))); };
    EXPECT_EQ(list({1, QStringLiteral("a")}), list({1, QStringLiteral("a")}));
    // Equal values must hash alike, or a QHash or QSet would fail to find an equal key.
    EXPECT_EQ(qHash(list({1, QStringLiteral("a")})), qHash(list({1, QStringLiteral("a")})));
    EXPECT_NE(list({1, QStringLiteral("a")}), list({1, QStringLiteral("b")}));
    // The shorter list is a prefix of the longer one, so comparing just the shared items would
    // wrongly call them equal.
    EXPECT_NE(list({1}), list({1, 1}));

    const auto map = [](QVariantMap entries) { return unexpectedOf(std::make_exception_ptr(std::move(entries))); };
    EXPECT_EQ(map({{"k", QVariantList{1, 2}}}), map({{"k", QVariantList{1, 2}}}));
    // The key is the same and the nested lists hold the same numbers, but in another order: [1, 2]
    // against [2, 1]. Content comparison has to reach into nested values and respect order.
    EXPECT_NE(map({{"k", QVariantList{1, 2}}}), map({{"k", QVariantList{2, 1}}}));

    // Plain numbers used to read alike as "unknown error".
    EXPECT_NE(unexpectedOf(std::make_exception_ptr(1)), unexpectedOf(std::make_exception_ptr(2)));
    // The same list with another stack trace differs.
    EXPECT_NE(list({1}), ConnectionFailure(UnexpectedConnectionFailure(std::make_exception_ptr(QVariantList{1}))));
}

TEST(ConnectionFailure, SameVariantAndFieldsAreEqualWithEqualHashes) {
    // Both sides of each pair are built separately. The last pair holds two distinct runtime_error
    // objects with the text "boom", which must still be equal although their exception_ptr values
    // differ.
    const std::vector<std::pair<ConnectionFailure, ConnectionFailure>> equal{
        {MissingPrivilege(), MissingPrivilege()},
        {InvalidConfig(QStringLiteral("m")), InvalidConfig(QStringLiteral("m"))},
        {MissingVpnPermission(), MissingVpnPermission()},
        {optionFailure(), optionFailure()},
        {unexpectedOf(std::make_exception_ptr(std::runtime_error("boom"))),
         unexpectedOf(std::make_exception_ptr(std::runtime_error("boom")))},
    };
    for (const auto& [a, b] : equal) {
        // The failure's text is added to the message because the loop would otherwise not tell
        // which pair broke.
        EXPECT_EQ(a, b) << a.toString().toStdString();
        EXPECT_EQ(qHash(a), qHash(b)) << a.toString().toStdString();
    }
    EXPECT_NE(ConnectionFailure(MissingWarpLicense()), ConnectionFailure(MissingPsiphonLicense()));
    // An absent message is a value of its own and differs from "m".
    EXPECT_NE(ConnectionFailure(InvalidConfig()), ConnectionFailure(InvalidConfig(QStringLiteral("m"))));
    // The message is the same on both sides, so only the variant can tell them apart.
    EXPECT_NE(ConnectionFailure(MissingVpnPermission(QStringLiteral("m"))),
              ConnectionFailure(MissingNotificationPermission(QStringLiteral("m"))));
}

// --- Failures: fromError ---

struct FromErrorCase {
    const char* name;
    std::exception_ptr error;
    // Takes the failure and the exception it came from, letting a row assert that the same
    // exception object was kept or that it was replaced.
    std::function<void(const ConnectionFailure&, const std::exception_ptr&)> check;
    friend void PrintTo(const FromErrorCase& c, std::ostream* os) { *os << c.name; }
};

class ConnectionFailureFromError : public ::testing::TestWithParam<FromErrorCase> {};

TEST_P(ConnectionFailureFromError, BuildsTheFailure) {
    const auto& param = GetParam();
    // Passing the shared trace lets a check recognise it later in the failure.
    param.check(ConnectionFailure::fromError(param.error, trace), param.error);
}

std::exception_ptr channelError(const char* code, const char* message) {
    return std::make_exception_ptr(MethodErrorException(MethodError{code, message, {}}));
}

// Reports a wrong variant first, then std::get throws and ends the case, so a check never reads
// fields of another variant. The reference is valid only as long as the failure.
const UnexpectedConnectionFailure& unexpected(const ConnectionFailure& failure) {
    EXPECT_TRUE(failure.is<UnexpectedConnectionFailure>());
    return std::get<UnexpectedConnectionFailure>(failure.value());
}

// The rows cover the branches in turn: failures thrown whole or as a bare variant pass through,
// the approval code becomes a missing permission, MACOS_VPN depends on its message, and the rest
// become unexpected failures holding the given exception. A null exception_ptr is accepted too and
// gives an unexpected failure with a null error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionFailureFromError,
    ::testing::Values(
        FromErrorCase{"ConnectionFailurePassesUnchanged",
                      std::make_exception_ptr(ConnectionFailure(InvalidConfig(QStringLiteral("bad")))),
                      [](const ConnectionFailure& f, const auto&) {
                          EXPECT_EQ(f, ConnectionFailure(InvalidConfig(QStringLiteral("bad"))));
                      }},
        FromErrorCase{"UnexpectedFailurePassesWithItsOwnError",
                      std::make_exception_ptr(
                          ConnectionFailure(UnexpectedConnectionFailure(std::make_exception_ptr(QVariantList{QVariant(7)})))),
                      [](const ConnectionFailure& f, const auto&) {
                          // The expected value has no stack trace, so this also fails if fromError
                          // adds the trace it was given or wraps the failure in a second one.
                          EXPECT_EQ(f, ConnectionFailure(UnexpectedConnectionFailure(
                                           std::make_exception_ptr(QVariantList{QVariant(7)}))));
                      }},
        FromErrorCase{"ThrownConstantPassesUnchanged", std::make_exception_ptr(MissingPrivilege()),
                      [](const ConnectionFailure& f, const auto&) { EXPECT_TRUE(f.is<MissingPrivilege>()); }},
        FromErrorCase{"ApprovalRequired", channelError("MACOS_VPN_APPROVAL_REQUIRED", "allow it"),
                      [](const ConnectionFailure& f, const auto&) {
                          EXPECT_EQ(f, ConnectionFailure(MissingVpnPermission(QStringLiteral("allow it"))));
                      }},
        FromErrorCase{"ApprovalRequiredWithoutMessage", channelError("MACOS_VPN_APPROVAL_REQUIRED", ""),
                      [](const ConnectionFailure& f, const auto&) {
                          // An empty channel message turns into an absent one, equal to
                          // MissingVpnPermission() and not to a permission failure with empty
                          // text.
                          EXPECT_EQ(f, ConnectionFailure(MissingVpnPermission()));
                      }},
        FromErrorCase{"VpnWithMessageHoldsTheText", channelError("MACOS_VPN", "timed out"),
                      [](const ConnectionFailure& f, const auto& error) {
                          const auto& u = unexpected(f);
                          // The new exception holds just the text "timed out", yet the failure
                          // keeps the trace handed to fromError, as the last check shows.
                          EXPECT_NE(u.error, error);
                          EXPECT_EQ(caughtErrorText(u.error), QStringLiteral("timed out"));
                          EXPECT_TRUE(sameStackTrace(u.stackTrace, trace));
                      }},
        FromErrorCase{"VpnWithoutMessageHoldsTheChannelError", channelError("MACOS_VPN", ""),
                      [](const ConnectionFailure& f, const auto& error) { EXPECT_EQ(unexpected(f).error, error); }},
        FromErrorCase{"OtherCodeHoldsTheChannelError", channelError("OTHER", "x"),
                      [](const ConnectionFailure& f, const auto& error) { EXPECT_EQ(unexpected(f).error, error); }},
        FromErrorCase{"AnythingElse", std::make_exception_ptr(std::runtime_error("boom")),
                      [](const ConnectionFailure& f, const auto& error) {
                          EXPECT_EQ(unexpected(f).error, error);
                          EXPECT_TRUE(f.toString().startsWith(
                              QStringLiteral("ConnectionFailure.unexpected(error: boom, stackTrace: ")));
                      }},
        FromErrorCase{"Nothing", nullptr,
                      [](const ConnectionFailure& f, const auto&) { EXPECT_FALSE(unexpected(f).error); }}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- Status ---

struct StatusCase {
    const char* name;
    ConnectionStatus status;
    // Expected from format(), which for a disconnect with a failure gives the failure's text after
    // a prefix instead of the plain word.
    QString word;
    QString text;
    QString presented;
    // True for Waiting, NoAvailableProxies, Connected and HotReloading; the transitions Connecting
    // and Disconnecting count as not running, like Disconnected.
    bool running;
    friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
};

class ConnectionStatusForms : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ConnectionStatusForms, WordTextPresentationAndRunning) {
    const Translations t;
    const auto& c = GetParam();
    EXPECT_EQ(c.status.format(), c.word);
    EXPECT_EQ(c.status.toString(), c.text);
    EXPECT_EQ(c.status.present(t), c.presented);
    EXPECT_EQ(c.status.isRunning(), c.running);
}

// The Failed row is presented as "Tap to connect", just like a plain disconnect: the failure
// appears in format() and toString() but not in the presented text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionStatusForms,
    ::testing::Values(
        StatusCase{"Disconnected", Disconnected{}, "DISCONNECTED",
                   "ConnectionStatus.disconnected(connectionFailure: null)", "Tap to connect", false},
        StatusCase{"Failed", Disconnected{MissingPrivilege()},
                   "CONNECTION FAILURE: ConnectionFailure.missingPrivilege()",
                   "ConnectionStatus.disconnected(connectionFailure: ConnectionFailure.missingPrivilege())",
                   "Tap to connect", false},
        StatusCase{"Connecting", Connecting{}, "CONNECTING", "ConnectionStatus.connecting()", "Connecting…", false},
        StatusCase{"Waiting", Waiting{}, "WAITING", "ConnectionStatus.waiting()", "Searching for freedom…", true},
        StatusCase{"NoAvailableProxies", NoAvailableProxies{}, "NO AVAILABLE PROXIES",
                   "ConnectionStatus.noAvailableProxies()", "Connection failed", true},
        StatusCase{"Connected", Connected{}, "CONNECTED", "ConnectionStatus.connected()", "Connected", true},
        StatusCase{"Disconnecting", Disconnecting{}, "DISCONNECTING", "ConnectionStatus.disconnecting()",
                   "Disconnecting…", false},
        StatusCase{"HotReloading", HotReloading{}, "HOT RELOADING", "ConnectionStatus.hotReloading()",
                   "Applying changes…", true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ConnectionStatus, EqualityFollowsTheVariantAndTheFailure) {
    // The two statuses are built separately, so their equality has to come from the message inside
    // the failure.
    const ConnectionStatus a = Disconnected{InvalidConfig(QStringLiteral("m"))};
    const ConnectionStatus b = Disconnected{InvalidConfig(QStringLiteral("m"))};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(ConnectionStatus(), a);
    // A default status is a disconnect without a failure, so code may use either form.
    EXPECT_EQ(ConnectionStatus(), ConnectionStatus(Disconnected{}));
    EXPECT_EQ(qHash(ConnectionStatus(Connected{})), qHash(ConnectionStatus(Connected{})));
    // Both states are running and carry no data, so the variant alone must keep them apart.
    EXPECT_NE(ConnectionStatus(Connected{}), ConnectionStatus(HotReloading{}));
}

} // namespace
