#pragma once

#include "async/clock.h"
#include "core/logger/logger.h"
#include "core/preferences/key_value_store.h"

#include <QStringList>

#include <memory>

// Brings the stored preferences to the current version, one step per missing version.
class PreferencesMigration {
public:
    static constexpr qint64 currentVersion = 5;
    static inline const QString versionKey = QStringLiteral("preferences_version");

    explicit PreferencesMigration(std::shared_ptr<KeyValueStore> store,
                                  platform::Clock& clock = platform::Clock::system())
        : store_(std::move(store))
        , clock_(clock)
        , log_(infraLogger(QStringLiteral("PreferencesMigration"))) {}

    // What the migration could not bring up to date: keys holding a value of another kind than their step reads.
    struct LeftOut {
        QStringList keys;
        // The store's copy from before the migration, which still holds them; empty when the store keeps no file.
        QString copy;
    };

    // A key no step can read is left out (its step runs again without it) and the rest is migrated: the store
    // first keeps a copy of itself, then loses only those keys. Throws what a step throws otherwise (and when the
    // version itself cannot be read); the versions of the steps done before it stay stored. The store sees one
    // write for all the steps (more only when it refuses that one).
    QCoro::Task<LeftOut> migrate();

private:
    std::shared_ptr<KeyValueStore> store_;
    platform::Clock& clock_;
    Logger log_;
};
