/*
 * Lets tests drive the proxy feature without a running core: a provider container is filled with
 * fakes, and the test feeds those fakes and reads back what they recorded. Lists and system
 * statistics go in through the TestSource members and reach the code under test as streams.
 * Commands sent to the proxy repository come out as plain strings in calls, so a test can compare
 * both their arguments and their order. The connection status is pushed through the fixture,
 * because the container itself creates that notifier.
 */
#pragma once

#include "async/detached.h"
#include "core/haptic/haptic_service.h"
#include "core/localization/app_locale.h"
#include "core/localization/translations_provider.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/proxy/data/proxy_repository_provider.h"
#include "features/stats/data/stats_repository.h"
#include "gen/translations.h"
#include "test_source.h"

#include <QStringList>

namespace proxytest {

// A connection whose status the test sets.
class SettableConnection final : public ConnectionNotifier {
public:
    QCoro::Task<ConnectionStatus> build(platform::Ref) override { co_return Disconnected{}; }
    // Toggling is counted but leaves the status alone; a test that wants the status to follow has
    // to call set itself.
    QCoro::Task<void> toggleConnection() override {
        ++toggles;
        co_return;
    }
    void set(ConnectionStatus status) { setState(State::data(std::move(status))); }
    int toggles = 0;
};

class RecordingHaptics final : public HapticFeedback {
public:
    // Any strength other than light or medium is logged as "heavy".
    QCoro::Task<void> impact(HapticImpact strength) override {
        impacts.append(strength == HapticImpact::light ? QStringLiteral("light")
                       : strength == HapticImpact::medium ? QStringLiteral("medium")
                                                          : QStringLiteral("heavy"));
        co_return;
    }
    QStringList impacts;
};

class FakeProxies final : public ProxyRepository {
public:
    Events<OutboundGroupHandle> watchProxies() override { return groups.stream(); }
    Events<kcore::OutboundGroupList> watchActiveProxies() override { return active.stream(); }
    // Logged without a prefix, so picking "a" in group "select" reads "select/a".
    Task<Unit> selectProxy(QString group, QString outbound) override { return record(group + u'/' + outbound); }
    Task<Unit> urlTest(QString tag) override { return record(QStringLiteral("urlTest:") + tag); }
    Task<Unit> urlTestProxies(QStringList tags) override {
        return record(QStringLiteral("urlTestProxies:") + tags.join(u','));
    }
    // Testing "a" with 1048576 bytes is logged as "upload:a:1048576".
    Task<Unit> uploadTest(QString tag, qint64 bytes) override {
        return record(QStringLiteral("upload:%1:%2").arg(tag).arg(bytes));
    }
    Task<Unit> downloadTest(QString tag, qint64 bytes) override {
        return record(QStringLiteral("download:%1:%2").arg(tag).arg(bytes));
    }
    Task<Unit> clearSpeedTests() override { return record(QStringLiteral("clear")); }
    // The argument is dropped, so the log cannot tell two searches apart.
    Task<Unit> startDeepSearch(QString) override { return record(QStringLiteral("deepSearch")); }

    // Wraps the logging in a coroutine lambda, so both the append and the look at failing happen
    // when that coroutine runs. The call is logged before failing is checked, which means a
    // refused command still appears in calls. The lambda holds a bare this, so the fake has to
    // outlive the task.
    Task<Unit> record(QString call) {
        return [this, call]() -> QCoro::Task<platform::Result<Unit, ProxyFailure>> {
            calls.append(call);
            if (failing)
                co_return std::unexpected(ProxyFailure(ProxyUnexpectedFailure::refused(QStringLiteral("FAILED core down"))));
            co_return platform::unit;
        };
    }

    TestSource<platform::Result<kcore::OutboundGroupList, ProxyFailure>> active;
    TestSource<platform::Result<OutboundGroupHandle, ProxyFailure>> groups;
    QStringList calls;
    bool failing = false;
};

class FakeStats final : public StatsRepository {
public:
    platform::Stream<platform::Result<kcore::SystemInfo, StatsFailure>> watchStats() override { return source.stream(); }
    TestSource<platform::Result<kcore::SystemInfo, StatsFailure>> source;
};

// A container with the connection, the proxy and statistics repositories, haptics and the clock as fakes.
class ProxyFixture {
public:
    // The container receives the address of clock, and the translations override captures this, so
    // a fixture must stay where it was constructed. The extra overrides are appended after the
    // fixture's own.
    ProxyFixture(std::vector<platform::Override> extra = {}) {
        std::vector<platform::Override> overrides{
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
            platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
            platform::overrideWith(connectionNotifierProvider, [] { return std::make_unique<SettableConnection>(); }),
            platform::overrideWithValue(proxyRepositoryProvider, std::shared_ptr<ProxyRepository>(proxies)),
            platform::overrideWithValue(statsRepositoryProvider, std::shared_ptr<StatsRepository>(stats)),
            platform::overrideWithValue(hapticFeedbackProvider, std::shared_ptr<HapticFeedback>(haptics)),
            platform::overrideWith(translationsProvider,
                                   [this](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
                                       // Looked up on each build of the provider, which is why a
                                       // changed otherTexts shows up after an invalidation.
                                       if (otherTexts)
                                           co_return otherTexts;
                                       auto building = AppLocale(AppLocale::en).build();
                                       co_return co_await building;
                                   })};
        for (auto& each : extra)
            overrides.push_back(std::move(each));
        container = std::make_unique<platform::ProviderContainer>(std::move(overrides));
    }

    // The provider is read before its notifier is asked for. The cast holds because the override
    // above creates a SettableConnection; an extra override that supplies another notifier type
    // would make it invalid.
    SettableConnection& connection() {
        container->read(connectionNotifierProvider);
        return static_cast<SettableConnection&>(container->notifier(connectionNotifierProvider));
    }
    void setStatus(ConnectionStatus status) { connection().set(std::move(status)); }

    // Another language: set it, then invalidate translationsProvider.
    std::shared_ptr<const Translations> otherTexts;
    testsupport::FakeClock clock;
    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
    std::shared_ptr<FakeProxies> proxies = std::make_shared<FakeProxies>();
    std::shared_ptr<FakeStats> stats = std::make_shared<FakeStats>();
    std::shared_ptr<RecordingHaptics> haptics = std::make_shared<RecordingHaptics>();
    // Declared last so that it is destroyed first, while the clock and the fakes it refers to
    // still exist. Keep it below them.
    std::unique_ptr<platform::ProviderContainer> container;
};

// Builds one selectable group "select" with a single outbound: listWithDelay(120) holds "proxy"
// with a tested delay of 120. The status and sort delay stay at their message defaults.
inline kcore::OutboundGroupList listWithDelay(int delay, const char* tag = "proxy") {
    kcore::OutboundGroupList list;
    auto* group = list.add_items();
    group->set_tag("select");
    group->set_selectable(true);
    auto* item = group->add_items();
    item->set_tag(tag);
    item->set_tag_display(tag);
    item->set_url_test_delay(delay);
    return list;
}

} // namespace proxytest
