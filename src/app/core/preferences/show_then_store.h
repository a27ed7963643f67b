#pragma once

#include "core/preferences/key_value_store.h"
#include "core/preferences/store_write_error.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>
#include <memory>
#include <stdexcept>

// A preference holder's change: the new state shows at once, then the value is stored. When the store refuses or
// throws, the previous state comes back (unless a newer change replaced it meanwhile) and the error reaches the
// caller, so the interface never shows a value that was not kept.
template <typename N>
QCoro::Task<void> showThenStore(N* notifier, std::shared_ptr<KeyValueStore> store, QString key,
                                typename N::State next, StoredValue stored) {
    if (!store)
        throw std::logic_error("[" + key.toStdString() + "] changed before the preferences loaded");
    QPointer<N> self(notifier);
    const typename N::State previous = notifier->state();
    notifier->setState(next);
    bool kept = false;
    std::exception_ptr thrown;
    try {
        auto storing = store->set(key, std::move(stored));
        kept = co_await storing;
    } catch (...) {
        thrown = std::current_exception();
    }
    if (kept)
        co_return;
    if (self && self->state() == next)
        self->setState(previous);
    if (thrown)
        std::rethrow_exception(thrown);
    throw StoreWriteError(key);
}
