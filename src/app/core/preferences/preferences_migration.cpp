#include "preferences_migration.h"

#include "core/preferences/preferences_migration_steps.h"

#include <stdexcept>

namespace {

// Step n, for n in 1..currentVersion.
std::unique_ptr<PreferencesMigrationStep> stepTo(qint64 version, std::shared_ptr<KeyValueStore> store) {
    switch (version) {
    case 1:
        return std::make_unique<PreferencesVersion1Migration>(std::move(store));
    case 2:
        return std::make_unique<PreferencesVersion2Migration>(std::move(store));
    case 3:
        return std::make_unique<PreferencesVersion3Migration>(std::move(store));
    case 4:
        return std::make_unique<PreferencesVersion4Migration>(std::move(store));
    case 5:
        return std::make_unique<PreferencesVersion5Migration>(std::move(store));
    default:
        throw std::out_of_range("no preferences migration step to v" + std::to_string(version));
    }
}

} // namespace

QCoro::Task<void> PreferencesMigration::migrate() {
    // Copies: the migration object may go while a step waits for the store.
    auto store = store_;
    auto log = log_;
    auto& clock = clock_;

    const auto version = store->getAs<qint64>(versionKey).value_or(0);
    if (version == currentVersion) {
        log.fine(QStringLiteral("already using the latest version (v%1)").arg(currentVersion));
        co_return;
    }
    log.fine(QStringLiteral("migrating from v[%1] to v[%2]").arg(version).arg(currentVersion));
    const auto started = clock.now();
    for (auto i = version; i < currentVersion; ++i) {
        log.fine(QStringLiteral("step [%1](v%2)").arg(i).arg(i + 1));
        const auto step = stepTo(i + 1, store);
        co_await step->migrate();
        const bool stored = co_await store->set(versionKey, i + 1);
        if (!stored)
            throw PreferenceWriteRefused(versionKey);
    }
    log.fine(QStringLiteral("migration took [%1]ms").arg(started.msecsTo(clock.now())));
}
