/*
 * Checks how a core reply, made of a state, a message type and a text, becomes a CoreStatus, and
 * how that status becomes a connection failure or a readable text. The replies are built in memory
 * by reply(), so no core has to run. The results are compared by value.
 */
#include "kcore.pb.h"
#include "singbox/model/core_status.h"

#include <gtest/gtest.h>

namespace {

kcore::CoreInfoResponse reply(kcore::CoreStates state, kcore::MessageType type = kcore::EMPTY, const char* text = "") {
    kcore::CoreInfoResponse r;
    r.set_core_state(state);
    r.set_message_type(type);
    r.set_message(text);
    return r;
}

struct StoppedCase {
    kcore::MessageType type;
    std::optional<CoreAlert> alert;
};

TEST(CoreStatus, StoppedRepliesCarryTheirAlert) {
    // Several message types may share one alert: ALREADY_STARTED and INSTANCE_NOT_FOUND both give
    // startService. EMPTY and ALREADY_STOPPED give none, so an ordinary stop is not taken for a
    // failure.
    const StoppedCase cases[] = {
        {kcore::EMPTY, std::nullopt},
        {kcore::ALREADY_STOPPED, std::nullopt},
        {kcore::START_COMMAND_SERVER, CoreAlert::startCommandServer},
        {kcore::CREATE_SERVICE, CoreAlert::createService},
        {kcore::ALREADY_STARTED, CoreAlert::startService},
        {kcore::INSTANCE_NOT_FOUND, CoreAlert::startService},
        {kcore::ERROR_PARSING_CONFIG, CoreAlert::emptyConfiguration},
        {kcore::HOT_RELOAD_FAILED, CoreAlert::emptyConfiguration},
        {kcore::ERROR_EXTENSION, CoreAlert::emptyConfiguration},
    };
    for (const auto& c : cases) {
        // The text "m" is kept even where there is no alert.
        EXPECT_EQ(CoreStatus::fromCoreInfo(reply(kcore::STOPPED, c.type, "m")), CoreStatus::stopped(c.alert, "m"))
            << kcore::MessageType_Name(c.type);
    }
    // The message type counts only for a stopped core: with STARTED, even ERROR_PARSING_CONFIG
    // leaves a plain started status.
    EXPECT_EQ(CoreStatus::fromCoreInfo(reply(kcore::STARTED, kcore::ERROR_PARSING_CONFIG)), CoreStatus::started());
    EXPECT_EQ(CoreStatus::fromCoreInfo(reply(kcore::NO_AVAILABLE_PROXIES)), CoreStatus::noAvailableProxies());
}

TEST(CoreStatus, UnknownStateFails) {
    // A state number without a status of its own throws instead of falling back to stopped.
    EXPECT_THROW(CoreStatus::fromCoreInfo(reply(static_cast<kcore::CoreStates>(42))), std::runtime_error);
}

TEST(CoreStatus, AlertsBecomeConnectionFailures) {
    EXPECT_FALSE(CoreStatus::fromCoreInfo(reply(kcore::STOPPED)).getCoreAlert());
    EXPECT_FALSE(CoreStatus::started().getCoreAlert());
    EXPECT_EQ(CoreStatus::stopped(CoreAlert::emptyConfiguration, "m").getCoreAlert(),
              ConnectionFailure(InvalidConfig(QStringLiteral("m"))));
    EXPECT_EQ(CoreStatus::stopped(CoreAlert::requestVPNPermission, "m").getCoreAlert(),
              ConnectionFailure(MissingVpnPermission(QStringLiteral("m"))));
    // An alert without its own failure type ends as UnexpectedConnectionFailure, with alert name
    // and message joined: ALREADY_STARTED becomes startService, hence "startService - m".
    const auto failure = CoreStatus::fromCoreInfo(reply(kcore::STOPPED, kcore::ALREADY_STARTED, "m")).getCoreAlert();
    ASSERT_TRUE(failure && failure->is<UnexpectedConnectionFailure>());
    EXPECT_EQ(caughtErrorText(std::get<UnexpectedConnectionFailure>(failure->value()).error),
              QStringLiteral("startService - m"));
}

TEST(CoreStatus, TextForms) {
    EXPECT_EQ(CoreStatus().toString(), QStringLiteral("CoreStatus.stopped(alert: null, message: null)"));
    EXPECT_EQ(CoreStatus::stopped(CoreAlert::startService, "x").toString(),
              QStringLiteral("CoreStatus.stopped(alert: CoreAlert.startService, message: x)"));
    EXPECT_EQ(CoreStatus::hotReloading().toString(), QStringLiteral("CoreStatus.hotReloading()"));
}

} // namespace
