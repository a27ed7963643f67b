/*
 * Runs the auto-start notifier against an in-memory host that answers its method channel. Each
 * request reaches the fixture's handler, which logs the method name and answers from the fixture's
 * flags; tests flip those flags to play a login item changed elsewhere, a failing host or an
 * answer of the wrong type. The clock is the fixture's fake one, so the periodic re-check comes
 * due only when a test advances it.
 */
#include "features/auto_start/auto_start_notifier.h"
#include "features/auto_start/launch_at_startup.h"
#include "shell_fixture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using shelltest::ShellFixture;

namespace {

// The host's end of "launch_at_startup", with a login item held in memory.
struct LaunchFixture : ShellFixture {
    // The base fixture is complete by now, so the messengers exist, and no provider has been read
    // yet, so the notifier's first question already finds this handler. The handler stays
    // registered after the local channel object is gone.
    LaunchFixture() {
        const platform::MethodChannel channel(messengers.hostEnd(), QStringLiteral("launch_at_startup"));
        channel.setMethodCallHandler([this](const platform::MethodCall& call, platform::MethodResultReply reply) {
            // Logged before the broken check, so a refused call shows in the list as well.
            calls << call.method;
            if (broken) {
                reply.error(QStringLiteral("BROKEN"), QStringLiteral("no login items"));
            } else if (call.method == u"launchAtStartupIsEnabled") {
                if (answerText)
                    reply.success(QStringLiteral("yes"));
                else
                    reply.success(enabled);
            } else if (call.method == u"launchAtStartupSetEnabled") {
                enabled = call.arguments.toMap().value(u"setEnabledValue").toBool();
                reply.success();
            } else {
                reply.notImplemented();
            }
        });
    }

    AutoStartNotifier& notifier() { return container->notifier(autoStartNotifierProvider); }
    // Gives nullopt while the provider holds no value, which keeps "not known yet" apart from
    // "off".
    std::optional<bool> value() {
        const auto state = container->read(autoStartNotifierProvider);
        return state.valueOrNull() ? std::optional<bool>(*state.valueOrNull()) : std::nullopt;
    }

    QStringList calls;
    bool enabled = false;
    bool broken = false;
    bool answerText = false;
};

} // namespace

TEST(AutoStartNotifierTest, enablingAndDisablingSendOnlyWhatChanges) {
    LaunchFixture f;
    EXPECT_FALSE(f.run(f.container->future(autoStartNotifierProvider)));

    // The login item is switched on behind the notifier, whose own value is still false. enable
    // asks first, finds nothing to change and sends no set call, yet its value still has to become
    // true.
    f.enabled = true;
    f.calls.clear();
    f.run(f.notifier().enable());
    EXPECT_EQ(f.calls, QStringList{"launchAtStartupIsEnabled"});
    EXPECT_EQ(f.value(), true);

    f.calls.clear();
    f.run(f.notifier().disable());
    EXPECT_EQ(f.calls, (QStringList{"launchAtStartupIsEnabled", "launchAtStartupSetEnabled"}));
    EXPECT_FALSE(f.enabled);
    EXPECT_EQ(f.value(), false);

    f.calls.clear();
    f.run(f.notifier().enable());
    EXPECT_EQ(f.calls, (QStringList{"launchAtStartupIsEnabled", "launchAtStartupSetEnabled"}));
    EXPECT_TRUE(f.enabled);
}

TEST(AutoStartNotifierTest, aChangeOutsideTheAppShowsWithinFifteenMinutes) {
    LaunchFixture f;
    f.enabled = true;
    EXPECT_TRUE(f.run(f.container->future(autoStartNotifierProvider)));
    f.enabled = false;
    // Fifteen minutes are 900 s: at 899 s the old value must still stand, and the one second added
    // below makes the re-check due.
    f.clock.advance(899s);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.value(), true);
    f.clock.advance(1s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.value() == false; }));

    // A failing re-check keeps the value; the next one works again.
    f.broken = true;
    f.clock.advance(900s);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.value(), false);
    f.broken = false;
    f.enabled = true;
    f.clock.advance(900s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.value() == true; }));
}

TEST(AutoStartNotifierTest, anUnreadableStateIsTakenAsOffSoStartUpGoesOn) {
    struct Case {
        const char* name;
        bool broken;
        bool answerText;
        bool withHost;
    };
    for (const Case& c : {Case{"error reply", true, false, true}, Case{"not a bool", false, true, true},
                          Case{"no host", false, false, false}}) {
        LaunchFixture f;
        f.broken = c.broken;
        f.answerText = c.answerText;
        if (!c.withHost)
            f.container->invalidate(launchAtStartupProvider);
        if (!c.withHost) {
            // The same container, without a host: the facility made over no messenger.
            const auto alone = std::make_shared<ChannelLaunchAtStartup>(nullptr);
            EXPECT_THROW(f.run(alone->isEnabled()), std::exception) << c.name;
            continue;
        }
        // The bad answer does not come out of the future as an exception; it ends as a plain
        // false.
        EXPECT_FALSE(f.run(f.container->future(autoStartNotifierProvider))) << c.name;
        // enable fails through to the caller and leaves the value.
        EXPECT_THROW(f.run(f.notifier().enable()), std::exception) << c.name;
        EXPECT_EQ(f.value(), false) << c.name;
    }
}
