/*
 * Runs due tasks in order of time on the worker, which sleeps on changed_ until the earliest one
 * or for a second at most. mutex_ guards tasks_ and stopping_; after() and stop() change them and
 * wake the worker.
 */
#include "task_timer.h"

#include <algorithm>

namespace standin {

TaskTimer::TaskTimer()
    : worker_([this] { run(); }) {}

TaskTimer::~TaskTimer() {
    stop();
}

void TaskTimer::after(std::chrono::milliseconds delay, std::function<void()> task) {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        tasks_.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
    }
    changed_.notify_all();
}

void TaskTimer::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        tasks_.clear();
    }
    changed_.notify_all();
    // A task may call stop() itself, and a thread cannot join itself.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id())
        worker_.join();
}

void TaskTimer::run() {
    using namespace std::chrono_literals;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto now = std::chrono::steady_clock::now();
        if (!tasks_.empty() && tasks_.begin()->first <= now) {
            auto task = std::move(tasks_.begin()->second);
            tasks_.erase(tasks_.begin());
            // Unlocked for the call, so that the task can use after() or stop() without deadlock.
            lock.unlock();
            task();
            lock.lock();
            continue;
        }
        const auto wakeAt = tasks_.empty() ? now + 1s : std::min(tasks_.begin()->first, now + 1s);
        changed_.wait_until(lock, wakeAt);
    }
}

} // namespace standin
