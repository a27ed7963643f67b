/*
 * Each change builds a whole new map beside the current one and swaps it in, so readers never see
 * half a batch. set and remove wrap their argument as a batch of one for the virtual apply, so a
 * subclass that overrides apply handles them too. Here apply and clear end in change, which undoes
 * the swap when persist refuses.
 */
#include "memory_key_value_store.h"

std::optional<StoredValue> MemoryKeyValueStore::get(const QString& key) const {
    const auto found = values_.constFind(key);
    if (found == values_.constEnd())
        return std::nullopt;
    return *found;
}

QCoro::Task<bool> MemoryKeyValueStore::set(QString key, StoredValue value) {
    QList<StoredChange> changes;
    changes.append(StoredChange{std::move(key), std::move(value)});
    co_return co_await apply(std::move(changes));
}

QCoro::Task<bool> MemoryKeyValueStore::remove(QString key) {
    QList<StoredChange> changes;
    changes.append(StoredChange{std::move(key), std::nullopt});
    co_return co_await apply(std::move(changes));
}

QCoro::Task<bool> MemoryKeyValueStore::apply(QList<StoredChange> changes) {
    auto next = values_;
    // Applied in list order, so the later change of a repeated key wins: a=1 followed by removing
    // a leaves no a.
    for (auto& item : changes) {
        if (item.value)
            next.insert(item.key, std::move(*item.value));
        else
            next.remove(item.key);
    }
    co_return co_await change(std::move(next));
}

QCoro::Task<bool> MemoryKeyValueStore::clear() {
    co_return co_await change({});
}

QCoro::Task<QString> MemoryKeyValueStore::setAsideUntilChanged() {
    // Bypasses change, so persist is not called.
    values_.clear();
    co_return QString();
}

QCoro::Task<bool> MemoryKeyValueStore::change(QMap<QString, StoredValue> next) {
    // The swap comes before persist, so an override finds the new state in values().
    auto previous = std::exchange(values_, std::move(next));
    if (persist())
        co_return true;
    values_ = std::move(previous);
    co_return false;
}
