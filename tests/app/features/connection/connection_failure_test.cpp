/*
 * Checks how ConnectionFailure::fromError turns a caught exception into a failure, then
 * spot-checks the text and equality of ConnectionStatus. Each table row pairs an exception with
 * its own check, and the parameterized test converts the exception and hands both the failure and
 * the original exception to that check. Rows can therefore test either the failure's value or
 * whether it still holds the very same exception object.
 */
#include "channel/method_result.h"
#include "features/connection/model/connection_status.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using platform::MethodError;
using platform::MethodErrorException;

struct FromErrorCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and use
    // only characters that GoogleTest accepts in names.
    const char* name;
    std::exception_ptr error;
    // Receives the original exception as second argument because two exception_ptr compare equal
    // only when they point to the same object; rows that check the value alone ignore it.
    std::function<void(const ConnectionFailure&, const std::exception_ptr&)> check;
};

class ConnectionFailureFromError : public ::testing::TestWithParam<FromErrorCase> {};

TEST_P(ConnectionFailureFromError, BuildsTheFailure) {
    const auto& param = GetParam();
    GetParam().check(ConnectionFailure::fromError(param.error, platform::StackTrace::current()), param.error);
}

// An empty message stands for a channel error without text, which fromError treats differently for
// MACOS_VPN.
std::exception_ptr channelError(const char* code, const char* message) {
    return std::make_exception_ptr(MethodErrorException(MethodError{code, message, {}}));
}

// The expectation does not stop the test, so with another variant std::get throws right after it
// and ends the case. The result refers into the given failure and must not outlive it.
const UnexpectedConnectionFailure& unexpected(const ConnectionFailure& failure) {
    EXPECT_TRUE(failure.is<UnexpectedConnectionFailure>());
    return std::get<UnexpectedConnectionFailure>(failure.value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionFailureFromError,
    ::testing::Values(
        FromErrorCase{"ConnectionFailurePassesUnchanged",
                      std::make_exception_ptr(ConnectionFailure(InvalidConfig(QStringLiteral("bad")))),
                      [](const ConnectionFailure& f, const auto&) {
                          EXPECT_EQ(f, ConnectionFailure(InvalidConfig(QStringLiteral("bad"))));
                      }},
        FromErrorCase{"ThrownConstantPassesUnchanged", std::make_exception_ptr(MissingPrivilege()),
                      [](const ConnectionFailure& f, const auto&) { EXPECT_TRUE(f.is<MissingPrivilege>()); }},
        FromErrorCase{"ApprovalRequired", channelError("MACOS_VPN_APPROVAL_REQUIRED", "allow it"),
                      [](const ConnectionFailure& f, const auto&) {
                          EXPECT_EQ(f, ConnectionFailure(MissingVpnPermission(QStringLiteral("allow it"))));
                      }},
        FromErrorCase{"VpnWithMessageHoldsTheText", channelError("MACOS_VPN", "timed out"),
                      [](const ConnectionFailure& f, const auto& error) {
                          const auto& u = unexpected(f);
                          // With a message present, the text is wrapped in a new exception, so the
                          // pointer differs from the channel error's; without one, the channel
                          // error itself is kept.
                          EXPECT_NE(u.error, error);
                          EXPECT_EQ(caughtErrorText(u.error), QStringLiteral("timed out"));
                          EXPECT_FALSE(u.stackTrace.isEmpty());
                      }},
        FromErrorCase{"VpnWithoutMessageHoldsTheChannelError", channelError("MACOS_VPN", ""),
                      [](const ConnectionFailure& f, const auto& error) { EXPECT_EQ(unexpected(f).error, error); }},
        FromErrorCase{"OtherCodeHoldsTheChannelError", channelError("OTHER", "x"),
                      [](const ConnectionFailure& f, const auto& error) { EXPECT_EQ(unexpected(f).error, error); }},
        FromErrorCase{"AnythingElse", std::make_exception_ptr(std::runtime_error("boom")),
                      [](const ConnectionFailure& f, const auto& error) {
                          EXPECT_EQ(unexpected(f).error, error);
                          // Only the start is compared, since the stack trace that follows varies
                          // between builds and runs.
                          EXPECT_TRUE(f.toString().startsWith(QStringLiteral("ConnectionFailure.unexpected(error: boom, stackTrace: ")));
                      }}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ConnectionStatus, FormsAndEquality) {
    EXPECT_EQ(ConnectionStatus().format(), QStringLiteral("DISCONNECTED"));
    EXPECT_EQ(ConnectionStatus(Disconnected{MissingPrivilege()}).format(),
              QStringLiteral("CONNECTION FAILURE: ConnectionFailure.missingPrivilege()"));
    EXPECT_EQ(ConnectionStatus(Disconnected{InvalidConfig(QStringLiteral("m"))}),
              ConnectionStatus(Disconnected{InvalidConfig(QStringLiteral("m"))}));
    // A disconnect without a failure must stay distinct from one that carries a failure.
    EXPECT_NE(ConnectionStatus(), ConnectionStatus(Disconnected{MissingPrivilege()}));
    EXPECT_TRUE(ConnectionStatus(Waiting{}).isRunning());
    EXPECT_FALSE(ConnectionStatus(Connecting{}).isRunning());
    EXPECT_EQ(ConnectionStatus(HotReloading{}).toString(), QStringLiteral("ConnectionStatus.hotReloading()"));
    EXPECT_EQ(ConnectionFailure(MissingWarpLicense()).toString(),
              QStringLiteral("ConnectionFailure.missiingWarpLicense()"));
}

} // namespace
