#pragma once

#include "core/preferences/key_value_store.h"

#include <QMap>

// A store held only in memory: the base of the file store and the store of tests.
class MemoryKeyValueStore : public KeyValueStore {
public:
    MemoryKeyValueStore() = default;
    explicit MemoryKeyValueStore(QMap<QString, StoredValue> values)
        : values_(std::move(values)) {}

    std::optional<StoredValue> get(const QString& key) const override;
    QStringList keys() const override { return values_.keys(); }

    // Both go through apply.
    QCoro::Task<bool> set(QString key, StoredValue value) override;
    QCoro::Task<bool> remove(QString key) override;
    QCoro::Task<bool> apply(QList<StoredChange> changes) override;
    QCoro::Task<bool> clear() override;
    QCoro::Task<QString> setAsideUntilChanged() override;

    const QMap<QString, StoredValue>& values() const { return values_; }

protected:
    // Called after every change; false undoes it and the caller hears false.
    virtual bool persist() { return true; }
    // Replaces what readers see, storing nothing.
    void showValues(QMap<QString, StoredValue> values) { values_ = std::move(values); }

private:
    QCoro::Task<bool> change(QMap<QString, StoredValue> next);

    QMap<QString, StoredValue> values_;
};
