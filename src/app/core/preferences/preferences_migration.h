#pragma once

#include "async/clock.h"
#include "core/logger/logger.h"
#include "core/preferences/key_value_store.h"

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

    // Throws what a step throws; the versions of the steps done before it stay stored. The store sees one write for
    // all the steps (more only when it refuses that one).
    QCoro::Task<void> migrate();

private:
    std::shared_ptr<KeyValueStore> store_;
    platform::Clock& clock_;
    Logger log_;
};
