#include "core/app_info/app_info_provider.h"
#include "core/http_client/http_client_provider.h"
#include "core/http_client/http_proxy_options.h"
#include "core/preferences/memory_key_value_store.h"
#include "task_probe.h"
#include "wait.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

AppInfoEntity identity() {
    AppInfoEntity info;
    info.name = u"Quillmarsh"_s;
    info.version = u"1.2.3"_s;
    info.operatingSystem = u"linux"_s;
    return info;
}

class FixedAppInfo : public AppInfo {
public:
    QCoro::Task<AppInfoEntity> build(platform::Ref) override { co_return identity(); }
};

std::unique_ptr<platform::ProviderContainer> containerWith(QMap<QString, StoredValue> values) {
    return std::make_unique<platform::ProviderContainer>(std::vector{
        platform::overrideWithValue(sharedPreferencesProvider,
                                    platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(
                                        std::make_shared<MemoryKeyValueStore>(std::move(values)))),
        platform::overrideWith(appInfoProvider, [] { return std::make_unique<FixedAppInfo>(); }),
    });
}

// The identity is loaded by the start-up step "app info" before anyone reads the client.
void loadIdentity(platform::ProviderContainer& container) {
    const auto loaded = testsupport::probe(container.future(appInfoProvider));
    ASSERT_TRUE(testsupport::waitUntil([&] { return loaded->done; }));
}

QCoro::Task<int> changeAll(PreferencesNotifier<qint64>* port, PreferencesNotifier<bool>* auth,
                           PreferencesNotifier<QString>* password) {
    co_await port->update(4000);
    co_await password->update(u"other"_s);
    co_await auth->update(false);
    co_return 0;
}

TEST(HttpClientProvider, FollowsTheMixedPortAndTheLocalProxySecret) {
    const auto container = containerWith(
        {{u"mixed-port"_s, qint64(2345)}, {u"local-proxy-auth"_s, true}, {u"lan_sharing_password"_s, u"pw"_s}});
    loadIdentity(*container);
    const auto client = container->read(httpClientProvider);
    EXPECT_EQ(client->userAgent, identity().userAgent());
    EXPECT_EQ(client->timeout(), std::chrono::seconds(15));
    EXPECT_EQ(client->port(), 2345);
    EXPECT_EQ(client->secret(), u"pw"_s);

    auto& port = container->notifier(HttpProxyOptions::mixedPort);
    auto& auth = container->notifier(HttpProxyOptions::localProxyAuth);
    auto& password = container->notifier(HttpProxyOptions::lanSharingPassword);
    const auto steps = testsupport::probe(changeAll(&port, &auth, &password));
    ASSERT_TRUE(testsupport::waitUntil([&] { return steps->done; }));
    EXPECT_EQ(container->read(httpClientProvider), client);
    EXPECT_EQ(client->port(), 4000);
    EXPECT_EQ(client->secret(), QString());
}

TEST(HttpClientProvider, DefaultsToThePortWithoutSecret) {
    const auto container = containerWith({{u"lan_sharing_password"_s, u"pw"_s}});
    loadIdentity(*container);
    const auto client = container->read(httpClientProvider);
    EXPECT_EQ(client->port(), 12334);
    EXPECT_EQ(client->secret(), QString());
}

} // namespace
