#pragma once

#include "core/directories/app_directories.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace optionstest {

// A container whose preferences live in memory, whose base directory is a temporary folder and whose clock is fake.
struct OptionsFixture {
    // extra: further overrides (fakes of neighbouring services).
    explicit OptionsFixture(QMap<QString, StoredValue> stored = {}, std::vector<platform::Override> extra = {})
        : store(std::make_shared<MemoryKeyValueStore>(std::move(stored))) {
        EXPECT_TRUE(dir.isValid());
        std::vector overrides{
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
            platform::overrideWithValue(platformFoldersProvider,
                                        PlatformFolders{dir.path(), dir.path() + QStringLiteral("/tmp"), dir.path()}),
            platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
        };
        for (auto& override : extra)
            overrides.push_back(std::move(override));
        container = std::make_unique<platform::ProviderContainer>(std::move(overrides), clock);
    }

    QString path(const char* name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }

    // Runs a task that the memory store completes at once.
    static void run(QCoro::Task<void> task) {
        auto done = std::make_shared<bool>(false);
        [](QCoro::Task<void> t, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
            co_await std::move(t);
            *flag = true;
        }(std::move(task), done);
        EXPECT_TRUE(*done);
    }

    QTemporaryDir dir;
    testsupport::FakeClock clock;
    std::shared_ptr<MemoryKeyValueStore> store;
    std::unique_ptr<platform::ProviderContainer> container;
};

} // namespace optionstest
