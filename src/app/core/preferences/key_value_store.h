#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <variant>

// The five kinds the platform's key-value store keeps.
using StoredValue = std::variant<QString, bool, qint64, double, QStringList>;

// One change of a batch: the value to store under the key, or none to remove it.
struct StoredChange {
    QString key;
    std::optional<StoredValue> value;
};

// A key that holds a value of another kind than the reader expects.
class StoredKindError : public std::runtime_error {
public:
    explicit StoredKindError(const QString& key)
        : std::runtime_error("the value of [" + key.toStdString() + "] is of another kind")
        , key_(key) {}

    const QString& key() const { return key_; }

private:
    QString key_;
};

// The platform's key-value preferences: reads come from memory, changes answer whether they were stored.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    virtual std::optional<StoredValue> get(const QString& key) const = 0;
    virtual QStringList keys() const = 0;

    virtual QCoro::Task<bool> set(QString key, StoredValue value) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;
    // Every change in one write: all of them are stored, or none (the answer false).
    virtual QCoro::Task<bool> apply(QList<StoredChange> changes) = 0;
    virtual QCoro::Task<bool> clear() = 0;
    // Every key reads as absent for the rest of the run, but nothing stored is replaced until the next change, which
    // then stores the new state whole: a store that could not be read as it should is not overwritten with defaults
    // by merely starting. A store kept in a file copies the file aside first and answers where (empty when there
    // was nothing to copy); it throws, keeping everything, when the copy cannot be made.
    virtual QCoro::Task<QString> setAsideUntilChanged() = 0;
    // Keeps a copy of what is stored, beside earlier copies, and answers where; empty when the store keeps no file.
    // Throws when the copy cannot be made.
    virtual QCoro::Task<QString> keepCopy() { co_return QString(); }

    // The value as kind V; none when absent; StoredKindError when it holds another kind.
    template <typename V> std::optional<V> getAs(const QString& key) const {
        const auto value = get(key);
        if (!value)
            return std::nullopt;
        if (const auto* typed = std::get_if<V>(&*value))
            return *typed;
        throw StoredKindError(key);
    }
};
