#include "../settings/notifier_test_support.h"
#include "../settings/options_test_support.h"
#include "core/router/dialog/dialog_notifier.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/connection/widget/connection_wrapper.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/notifier/deep_search_prompt.h"
#include "features/settings/data/config_options.h"
#include "features/settings/notifier/config_option/config_option_notifier.h"
#include "wait.h"

#include <gtest/gtest.h>

namespace {

using C = ConfigOptions;
using optionstest::attached;
using optionstest::OptionsFixture;
using optionstest::RecordingMessenger;

class CountingDialogs final : public DialogNotifier {
public:
    QCoro::Task<void> showLocalProxy() override {
        ++localProxyShown;
        co_return;
    }
    int localProxyShown = 0;
};

// Stays disconnected and records the profiles it is asked to reconnect with.
class RecordingConnection final : public ConnectionNotifier {
public:
    QCoro::Task<ConnectionStatus> build(platform::Ref) override { co_return Disconnected{}; }
    QCoro::Task<void> reconnect(std::optional<ProfileEntity> profile) override {
        reconnects.push_back(std::move(profile));
        co_return;
    }
    std::vector<std::optional<ProfileEntity>> reconnects;
};

// An options notifier whose state the test sets.
class SignallingOptions final : public ConfigOptionNotifier {
public:
    QCoro::Task<bool> build(platform::Ref) override { co_return false; }
    void set(bool value) { setState(State::data(value)); }
};

ProfileEntity activeProfile() {
    LocalProfileEntity profile;
    profile.id = QStringLiteral("p");
    profile.name = QStringLiteral("p");
    profile.active = true;
    return profile;
}

struct WrapperFixture {
    explicit WrapperFixture(QMap<QString, StoredValue> stored = {})
        : options(std::move(stored),
                  {
                      platform::overrideWith(dialogNotifierProvider, [] { return std::make_unique<CountingDialogs>(); }),
                      platform::overrideWith(connectionNotifierProvider,
                                             [] { return std::make_unique<RecordingConnection>(); }),
                      platform::overrideWith(configOptionNotifierProvider,
                                             [] { return std::make_unique<SignallingOptions>(); }),
                      platform::overrideWithValue(
                          activeProfileProvider, platform::AsyncValue<std::optional<ProfileEntity>>::data(activeProfile())),
                      platform::overrideWithValue(appScaffoldMessengerKeyProvider, attached(messenger)),
                  })
        , child(new QWidget)
        , wrapper(container(), child) {}

    platform::ProviderContainer& container() { return *options.container; }
    CountingDialogs& dialogs() { return static_cast<CountingDialogs&>(container().notifier(dialogNotifierProvider)); }
    RecordingConnection& connection() {
        return static_cast<RecordingConnection&>(container().notifier(connectionNotifierProvider));
    }
    void pickMode(ServiceMode mode) { OptionsFixture::run(container().notifier(C::serviceMode).update(mode)); }

    RecordingMessenger messenger;
    OptionsFixture options;
    QWidget* child;
    ConnectionWrapper wrapper;
};

TEST(ConnectionWrapper, ShowsItsChildAndKeepsTheOfferAndTheOptionsAlive) {
    WrapperFixture f;
    EXPECT_EQ(f.child->parentWidget(), &f.wrapper);
    f.options.clock.advance(std::chrono::minutes(1));
    EXPECT_TRUE(f.container().exists(deepSearchPromptProvider));
    EXPECT_TRUE(f.container().exists(configOptionNotifierProvider));
}

TEST(ConnectionWrapper, ExplainsTheLocalProxyOnlyWhenItIsPicked) {
    const struct {
        const char* name;
        const char* storedMode;
        bool hide;
        ServiceMode picked;
        int shown;
    } cases[] = {
        {"vpn to proxy", "vpn", false, ServiceMode::proxy, 1},
        {"system proxy to proxy", "system-proxy", false, ServiceMode::proxy, 1},
        {"proxy to system proxy", "proxy", false, ServiceMode::systemProxy, 0},
        {"proxy to vpn", "proxy", false, ServiceMode::tun, 0},
        {"proxy again", "proxy", false, ServiceMode::proxy, 0},
        {"vpn to proxy, hidden", "vpn", true, ServiceMode::proxy, 0},
    };
    for (const auto& c : cases) {
        WrapperFixture f({{QStringLiteral("service-mode"), StoredValue(QString::fromUtf8(c.storedMode))},
                          {QStringLiteral("hide-local-proxy-on-pick"), StoredValue(c.hide)}});
        f.container().read(C::serviceMode);
        f.pickMode(c.picked);
        EXPECT_EQ(f.container().read(C::serviceMode), c.picked) << c.name;
        EXPECT_EQ(f.dialogs().localProxyShown, c.shown) << c.name;
    }
}

TEST(ConnectionWrapper, OptionsAskingForAReconnectShowTheToastAndReconnectWithTheActiveProfile) {
    WrapperFixture f;
    auto& options = static_cast<SignallingOptions&>(f.container().notifier(configOptionNotifierProvider));
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.container().read(configOptionNotifierProvider).hasValue(); }));
    options.set(false);
    options.set(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !f.connection().reconnects.empty(); }));
    ASSERT_EQ(f.messenger.toasts.size(), 1);
    EXPECT_EQ(f.messenger.toasts.first(),
              std::make_pair(NotificationType::info, QStringLiteral("Reconnecting to apply changes…")));
    ASSERT_EQ(f.connection().reconnects.size(), 1u);
    EXPECT_EQ(f.connection().reconnects.front(), activeProfile());
    EXPECT_EQ(f.container().read(connectionNotifierProvider).valueOrNull()->format(), QStringLiteral("DISCONNECTED"));
    EXPECT_FALSE(f.container().read(serviceRunningProvider));
}

} // namespace
