#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace standin {

// Runs tasks after a delay on one worker thread, so state changes such as STARTING -> STARTED happen after the
// reply that announced them. Pending tasks are dropped when the timer stops.
class TaskTimer {
public:
    TaskTimer();
    ~TaskTimer();
    TaskTimer(const TaskTimer&) = delete;
    TaskTimer& operator=(const TaskTimer&) = delete;

    void after(std::chrono::milliseconds delay, std::function<void()> task);
    void stop();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace standin
