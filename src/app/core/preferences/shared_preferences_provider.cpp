/*
 * Opens the JSON preferences store and gives synchronous code access to it. The path comes from
 * preferencesFileProvider, openSharedPreferences builds the value of sharedPreferencesProvider
 * from it, and loadedPreferences takes the finished store out of that provider. loadedPreferences
 * does not wait, so the asynchronous load has to be complete before anything calls it.
 */
#include "shared_preferences_provider.h"

#include "core/logger/logger.h"
#include "core/preferences/json_file_key_value_store.h"

#include <QFile>
#include <QStandardPaths>

namespace {

// A damaged file must not stop every start: it goes aside for inspection and the run starts with defaults.
std::shared_ptr<JsonFileKeyValueStore> openMovingDamagedAside(const QString& path, const Logger& log) {
    try {
        return JsonFileKeyValueStore::open(path);
    } catch (const DamagedPreferencesFile&) {
        // Beside earlier copies, never over one.
        const QString aside = JsonFileKeyValueStore::asidePath(path);
        // If the move fails, the damaged file is still at path and a second open would meet the
        // same damage, so the DamagedPreferencesFile goes on to the caller.
        if (!QFile::rename(path, aside))
            throw;
        const auto error = platform::Error::current();
        log.warning(QStringLiteral("damaged preferences moved to ") + aside +
                        QStringLiteral(", starting with defaults"),
                    error);
        // Nothing is left at path after the move. An exception from this second open is not caught
        // here again; it leaves the function.
        auto store = JsonFileKeyValueStore::open(path);
        store->setDamagedCopy(aside);
        return store;
    }
}

} // namespace

QString defaultPreferencesFile() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.json");
}

QCoro::Task<std::shared_ptr<KeyValueStore>> openSharedPreferences(platform::Ref ref) {
    const auto log = appLogger(QStringLiteral("preferences"));
    log.fine(QStringLiteral("initializing preferences"));
    try {
        // A small local file, read once at start-up.
        co_return openMovingDamagedAside(ref.read(preferencesFileProvider), log);
    } catch (...) {
        const auto error = platform::Error::current();
        log.severe(QStringLiteral("error initializing preferences"), error, error.stackTrace);
        // Passed on after logging, so whoever awaits the store sees the failure instead of a null
        // store.
        throw;
    }
}

std::shared_ptr<KeyValueStore> loadedPreferences(platform::Ref& ref) {
    const auto store = ref.read(sharedPreferencesProvider);
    // Throwing stops an early reader from mistaking defaults for the stored values.
    if (!store.hasValue())
        throw std::logic_error("preferences are read before the store has loaded");
    return store.value();
}

const platform::Provider<QString> preferencesFileProvider{
    "preferencesFileProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) -> QString { return defaultPreferencesFile(); }};

const platform::FutureProvider<std::shared_ptr<KeyValueStore>> sharedPreferencesProvider{
    "sharedPreferencesProvider", platform::Lifetime::keepAlive(), openSharedPreferences};
