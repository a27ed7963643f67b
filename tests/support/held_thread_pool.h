#pragma once

// Holds the global thread pool: while held it runs no new work (what is started meanwhile waits in its queue).
// A result that cannot arrive while the pool is held and arrives once it is let go was made on the pool, not on
// the GUI thread: shown by events, not by time.

#include "wait.h"

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace testsupport {

class HeldThreadPool {
public:
    HeldThreadPool()
        : pool_(QThreadPool::globalInstance())
        , maxThreads_(pool_->maxThreadCount()) {
        // One thread, taken by a task that waits for the release: everything started later queues behind it.
        pool_->setMaxThreadCount(1);
        pool_->start([gate = gate_, started = started_] {
            started->release();
            gate->acquire();
        });
        // Work already running in the pool ends first; the holder then takes the one thread.
        held_ = started_->tryAcquire(1, 30000);
    }
    ~HeldThreadPool() { letGo(); }
    HeldThreadPool(const HeldThreadPool&) = delete;
    HeldThreadPool& operator=(const HeldThreadPool&) = delete;

    // False when work already in the pool did not end within the bound.
    bool held() const { return held_; }

    void letGo() {
        if (released_)
            return;
        released_ = true;
        gate_->release();
        pool_->setMaxThreadCount(maxThreads_);
    }

    // Runs what the event loop holds now (answers of fakes, queued calls), without waiting for anything new.
    static void turnEventLoop() { drainEvents(); }

private:
    QThreadPool* pool_;
    int maxThreads_;
    std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> started_ = std::make_shared<QSemaphore>();
    bool held_ = false;
    bool released_ = false;
};

} // namespace testsupport
