#pragma once

#include "core/logger/logger.h"
#include "core/preferences/memory_key_value_store.h"

#include <QMap>
#include <memory>
#include <string>

// The key-value store kept in a JSON file (0600). The file is read once when opened; every change rewrites it
// atomically before the change answers, which is quick for a file of this size.
class JsonFileKeyValueStore final : public MemoryKeyValueStore {
public:
    // Where a damaged file is moved and a file about to be cleared is copied: "preferences.broken.json" beside it.
    static QString asidePath(const QString& path);

    // A missing file is an empty store. A file that cannot be read throws; a damaged one (not a JSON object, too
    // large or too deep) throws DamagedPreferencesFile, leaving the file as it is. An existing file is made private
    // to the owner.
    static std::shared_ptr<JsonFileKeyValueStore> open(const QString& path);

    const QString& path() const { return path_; }

    // One atomic file write for all the changes.
    QCoro::Task<bool> apply(QList<StoredChange> changes) override;
    // Copies the file aside first; when that fails nothing is cleared and the answer is false.
    QCoro::Task<bool> clear() override;

protected:
    bool persist() override;

private:
    JsonFileKeyValueStore(QString path, QMap<QString, StoredValue> values, QMap<QString, std::string> foreign);

    QString path_;
    // Values of kinds the store does not keep (objects, null, ...) as JSON text: invisible to readers, written back
    // as they were until their key is changed or the store is cleared.
    QMap<QString, std::string> foreign_;
    Logger log_;
};

// A preferences file whose content cannot be taken as preferences.
class DamagedPreferencesFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
