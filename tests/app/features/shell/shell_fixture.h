/*
 * Builds a provider container whose outer edges are objects a test can hold and inspect. The
 * constructor resets the scripted connection's static state, installs the host's badge handler and
 * then makes the container; after that a test steers through the clock, the fakes and
 * connection(), and waits for coroutines with run(). The window and tray fakes are shared between
 * fixture and container, so a test reads the same object the code under test writes to.
 */
#pragma once

// A container for the window, tray, launch-at-login and shortcut tests: memory preferences, a fake clock, fake
// window and tray, a scripted connection, English texts and the host's window channels answered in process.

#include "async/first_settled.h"
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "core/app_info/app_info_provider.h"
#include "core/localization/translations_provider.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "fake_window.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/system_tray/system_tray.h"
#include "features/window/desktop_channels.h"
#include "features/window/window_manager.h"
#include "gen/translations.h"
#include "korvanecore/korvane_core_service_provider.h"
#include "task_probe.h"
#include "wait.h"

#include <QStringList>

#include <memory>

namespace shelltest {

// The connection as the test sets it; toggling and aborting are counted, an abort can be held.
class ScriptedConnection final : public ConnectionNotifier {
public:
    QCoro::Task<ConnectionStatus> build(platform::Ref) override { co_return initial; }
    QCoro::Task<void> toggleConnection() override {
        ++toggles;
        co_return;
    }
    QCoro::Task<void> abortConnection() override {
        ++aborts;
        if (holdAbort) {
            // The local copy of the pointer keeps the gate alive in the coroutine while it is
            // suspended, even if the notifier is destroyed meanwhile. The abort is counted before
            // the wait, so a test can see that it began while it is still held.
            const auto gate = heldAbort;
            co_await gate->wait();
        }
        co_return;
    }
    // Publishes the status as finished data, so listeners see it without a toggle and the counters
    // stay as they are.
    void set(ConnectionStatus status) { setState(platform::AsyncValue<ConnectionStatus>::data(std::move(status))); }

    // Static because the container makes the notifier through a factory: before the first read
    // there is no instance to configure. ShellFixture resets this and holdAbort, so one test's
    // values do not reach the next.
    static inline ConnectionStatus initial{Disconnected{}};
    static inline bool holdAbort = false;
    // Offered by the test to let a held abort end.
    std::shared_ptr<platform::detail::FirstSettled<platform::Unit>> heldAbort =
        std::make_shared<platform::detail::FirstSettled<platform::Unit>>();
    int toggles = 0;
    int aborts = 0;
};

class ShellFixture {
public:
    // trayFacility: a tray of the test's own in place of the fake.
    explicit ShellFixture(QMap<QString, StoredValue> stored = {}, std::vector<platform::Override> extra = {},
                          std::shared_ptr<SystemTray> trayFacility = nullptr)
        : store(std::make_shared<MemoryKeyValueStore>(std::move(stored))) {
        ScriptedConnection::initial = ConnectionStatus(Disconnected{});
        ScriptedConnection::holdAbort = false;
        const platform::MethodChannel status(messengers.hostEnd(), QStringLiteral("com.korvane.app/desktop_status"));
        // Keeps the status names in the order they arrive and accepts each one. The handler
        // captures this, so the fixture must stay at its address.
        status.setMethodCallHandler([this](const platform::MethodCall& call, platform::MethodResultReply reply) {
            marks << call.arguments.toMap().value(u"status").toString();
            reply.success();
        });
        // The core service is overridden with a null pointer, so a test can only take paths that
        // do not call into it. The clock and the messenger go in as plain addresses of members.
        std::vector<platform::Override> overrides{
            platform::overrideWithValue(environmentProvider, Environment::prod),
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
            platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
            platform::overrideWithValue(windowManagerProvider, std::shared_ptr<WindowManager>(window)),
            platform::overrideWithValue(systemTrayProvider,
                                        trayFacility ? trayFacility : std::shared_ptr<SystemTray>(tray)),
            platform::overrideWithValue(korvaneCoreServiceProvider, std::shared_ptr<KorvaneCoreService>()),
            platform::overrideWithValue(desktopChannelsMessengerProvider, &messengers.appEnd()),
            platform::overrideWith(connectionNotifierProvider, [] { return std::make_unique<ScriptedConnection>(); }),
            platform::overrideWith(translationsProvider,
                                   [](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
                                       auto building = AppLocale(AppLocale::en).build();
                                       co_return co_await building;
                                   }),
        };
        for (auto& override : extra)
            overrides.push_back(std::move(override));
        container = std::make_unique<platform::ProviderContainer>(std::move(overrides));
    }

    // The cast holds only because the provider is overridden with a factory that makes a
    // ScriptedConnection; an entry in extra must not replace that provider with another type.
    ScriptedConnection& connection() {
        return static_cast<ScriptedConnection&>(container->notifier(connectionNotifierProvider));
    }

    // Waits for the task to end and hands over its value. An exception from the task is thrown
    // again here, in the test's own call, which is what lets EXPECT_THROW be put around run.
    template <typename T>
    T run(QCoro::Task<T> task) {
        const auto done = testsupport::probe(std::move(task));
        EXPECT_TRUE(testsupport::waitUntil([&] { return done->done; }));
        if (done->exception)
            std::rethrow_exception(done->exception);
        if constexpr (!std::is_void_v<T>)
            return std::move(*done->value);
    }

    testsupport::FakeClock clock;
    platform::InProcessMessengerPair messengers;
    std::shared_ptr<MemoryKeyValueStore> store;
    std::shared_ptr<testsupport::FakeWindowManager> window = std::make_shared<testsupport::FakeWindowManager>();
    std::shared_ptr<testsupport::FakeSystemTray> tray = std::make_shared<testsupport::FakeSystemTray>();
    QStringList marks;
    // Declared last so that it is destroyed first: members go in reverse order, and the container
    // holds the addresses of the clock and the messengers above.
    std::unique_ptr<platform::ProviderContainer> container;
};

} // namespace shelltest
