#pragma once

#include "core/preferences/memory_key_value_store.h"

#include <memory>

// The key-value store kept in a JSON file (0600). The file is read once when opened; every change rewrites it
// atomically before the change answers, which is quick for a file of this size.
class JsonFileKeyValueStore final : public MemoryKeyValueStore {
public:
    // A missing file is an empty store; an unreadable or malformed one throws, leaving the file as it is.
    static std::shared_ptr<JsonFileKeyValueStore> open(const QString& path);

    const QString& path() const { return path_; }

protected:
    bool persist() override;

private:
    JsonFileKeyValueStore(QString path, QMap<QString, StoredValue> values);

    QString path_;
};
