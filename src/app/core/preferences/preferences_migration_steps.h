#pragma once

#include "core/logger/logger.h"
#include "core/preferences/key_value_store.h"

#include <memory>
#include <stdexcept>

// The store answered false to a change the migration needs; the step fails instead of going on without it.
class PreferenceWriteRefused : public std::runtime_error {
public:
    explicit PreferenceWriteRefused(const QString& key)
        : std::runtime_error("the store refused to change [" + key.toStdString() + "]") {}

    // The store refused the changes of the step to this version.
    static PreferenceWriteRefused ofStep(qint64 version) {
        return PreferenceWriteRefused(std::string("the store refused the changes of step [v") +
                                      std::to_string(version) + "]");
    }

private:
    explicit PreferenceWriteRefused(const std::string& what)
        : std::runtime_error(what) {}
};

// One step of the preferences migration: step N brings the raw store from version N-1 to N.
class PreferencesMigrationStep {
public:
    PreferencesMigrationStep(std::shared_ptr<KeyValueStore> store, const QString& typeName)
        : store_(std::move(store))
        , log_(infraLogger(typeName)) {}
    virtual ~PreferencesMigrationStep() = default;

    virtual QCoro::Task<void> migrate() = 0;

protected:
    KeyValueStore& store() const { return *store_; }
    const Logger& log() const { return log_; }

    // Changes that throw PreferenceWriteRefused when the store refuses them. A renamed key is written under its
    // new name before the old one goes, so a step cut short in between loses nothing and runs again whole.
    QCoro::Task<void> set(QString key, StoredValue value);
    QCoro::Task<void> remove(QString key);

private:
    std::shared_ptr<KeyValueStore> store_;
    Logger log_;
};

// Service mode, IPv6 mode and DNS strategies in their current forms; renamed and obsolete keys.
class PreferencesVersion1Migration final : public PreferencesMigrationStep {
public:
    explicit PreferencesVersion1Migration(std::shared_ptr<KeyValueStore> store)
        : PreferencesMigrationStep(std::move(store), QStringLiteral("PreferencesVersion1Migration")) {}
    QCoro::Task<void> migrate() override;

    static QString serviceMode(const QString& old);
    static QString ipv6Mode(const QString& old);
    static QString domainStrategy(const QString& old);

private:
    QCoro::Task<void> renameDomainStrategy(QString oldKey, QString newKey);
};

// Per-application routing gets its own switch.
class PreferencesVersion2Migration final : public PreferencesMigrationStep {
public:
    explicit PreferencesVersion2Migration(std::shared_ptr<KeyValueStore> store)
        : PreferencesMigrationStep(std::move(store), QStringLiteral("PreferencesVersion2Migration")) {}
    QCoro::Task<void> migrate() override;
};

// The unblocker's WARP endpoint kind, from its former clean address.
class PreferencesVersion3Migration final : public PreferencesMigrationStep {
public:
    explicit PreferencesVersion3Migration(std::shared_ptr<KeyValueStore> store)
        : PreferencesMigrationStep(std::move(store), QStringLiteral("PreferencesVersion3Migration")) {}
    QCoro::Task<void> migrate() override;
};

// A LAN sharing password for everyone who has none.
class PreferencesVersion4Migration final : public PreferencesMigrationStep {
public:
    explicit PreferencesVersion4Migration(std::shared_ptr<KeyValueStore> store)
        : PreferencesMigrationStep(std::move(store), QStringLiteral("PreferencesVersion4Migration")) {}
    QCoro::Task<void> migrate() override;
};

class PreferencesVersion5Migration final : public PreferencesMigrationStep {
public:
    explicit PreferencesVersion5Migration(std::shared_ptr<KeyValueStore> store)
        : PreferencesMigrationStep(std::move(store), QStringLiteral("PreferencesVersion5Migration")) {}
    QCoro::Task<void> migrate() override;
};
