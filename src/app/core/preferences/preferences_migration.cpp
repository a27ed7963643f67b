#include "preferences_migration.h"

#include "async/error.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/preferences_migration_steps.h"

#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using StoredValues = QMap<QString, StoredValue>;

StoredValues valuesOf(const KeyValueStore& store) {
    StoredValues values;
    for (const QString& key : store.keys()) {
        if (auto value = store.get(key))
            values.insert(key, std::move(*value));
    }
    return values;
}

QList<StoredChange> changesBetween(const StoredValues& before, const StoredValues& after) {
    QList<StoredChange> changes;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        const auto found = before.constFind(it.key());
        if (found == before.constEnd() || *found != it.value())
            changes.append({it.key(), it.value()});
    }
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (!after.contains(it.key()))
            changes.append({it.key(), std::nullopt});
    }
    return changes;
}

// Stores what the steps did in one write. A store that refuses it gets the steps one write each, up to the one it
// refuses, so the versions done before that step stay stored. afterStep[0] is the store before the first step.
QCoro::Task<void> storeSteps(std::shared_ptr<KeyValueStore> store, std::vector<StoredValues> afterStep,
                             qint64 fromVersion) {
    if (afterStep.size() < 2)
        co_return;
    const bool stored = co_await store->apply(changesBetween(afterStep.front(), afterStep.back()));
    if (stored)
        co_return;
    for (std::size_t i = 1; i < afterStep.size(); ++i) {
        const bool stepStored = co_await store->apply(changesBetween(afterStep[i - 1], afterStep[i]));
        if (!stepStored)
            throw PreferenceWriteRefused::ofStep(fromVersion + static_cast<qint64>(i));
    }
}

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

QCoro::Task<PreferencesMigration::LeftOut> PreferencesMigration::migrate() {
    // Copies: the migration object may go while a step waits for the store.
    auto store = store_;
    auto log = log_;
    auto& clock = clock_;

    LeftOut leftOut;
    const auto version = store->getAs<qint64>(versionKey).value_or(0);
    if (version == currentVersion) {
        log.fine(QStringLiteral("already using the latest version (v%1)").arg(currentVersion));
        co_return leftOut;
    }
    log.fine(QStringLiteral("migrating from v[%1] to v[%2]").arg(version).arg(currentVersion));
    const auto started = clock.now();
    // The steps change a copy in memory and the store gets their changes in one write: each write of the file
    // store is a synced file, and a first run makes about ten changes before the window can show.
    std::vector<StoredValues> afterStep{valuesOf(*store)};
    std::optional<platform::Error> failure;
    try {
        for (auto i = version; i < currentVersion; ++i) {
            log.fine(QStringLiteral("step [%1](v%2)").arg(i).arg(i + 1));
            for (;;) {
                // Each attempt starts from the values before the step, without the keys left out so far.
                const auto staged = std::make_shared<MemoryKeyValueStore>(afterStep.back());
                std::optional<QString> unreadable;
                try {
                    const auto step = stepTo(i + 1, staged);
                    co_await step->migrate();
                } catch (const StoredKindError& error) {
                    unreadable = error.key();
                }
                if (!unreadable) {
                    co_await staged->set(versionKey, i + 1);
                    afterStep.push_back(staged->values());
                    break;
                }
                if (*unreadable == versionKey || !afterStep.back().contains(*unreadable))
                    throw StoredKindError(*unreadable);
                log.warning(QStringLiteral("leaving [%1] out: its value is of another kind than step [v%2] reads")
                                .arg(*unreadable)
                                .arg(i + 1));
                leftOut.keys.append(*unreadable);
                afterStep.back().remove(*unreadable);
            }
        }
    } catch (...) {
        failure = platform::Error::current();
    }
    if (!leftOut.keys.isEmpty()) {
        // The values left out stay in the copy; the store loses them only once it is made.
        auto keeping = store->keepCopy();
        leftOut.copy = co_await keeping;
        afterStep.front() = valuesOf(*store);
    }
    co_await storeSteps(store, std::move(afterStep), version);
    if (failure)
        failure->rethrow();
    log.fine(QStringLiteral("migration took [%1]ms").arg(started.msecsTo(clock.now())));
    co_return leftOut;
}
