#pragma once

#include "core/db/db.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <optional>

namespace bench {

// Runs the task to its end on this thread's event loop.
template <typename T>
T wait(QCoro::Task<T> task) {
    std::optional<T> result;
    [](QCoro::Task<T> running, std::optional<T>& out) -> QCoro::Task<> { out.emplace(co_await running); }(
        std::move(task), result);
    while (!result)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::move(*result);
}

void wait(QCoro::Task<void> task);

// The database of the folder, opened on its own worker.
std::shared_ptr<Db> openDb(const QString& folder);

// `count` remote profiles shaped like real subscriptions (headers for every row, saved choices for every other
// one, every fiftieth pinned, the first active), with ids "<nine digits of i>-7c1d-4a4e-98b3-4f0e1b2d3e4f".
void fillProfileRows(Db& db, int count);

// The SELECT of the profile list as the store words it (active, pinned, usable at ?1, then the given key), every
// column in column order, for the C-API side of a comparison.
QByteArray profileListSelect(const QString& key);

} // namespace bench
