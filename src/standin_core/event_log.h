#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace standin {

// An append-only feed read by many streams, each from its own cursor. Every reader sees every entry in order (a
// quick STARTING -> STARTED must not collapse into STARTED), as long as it keeps within the last `capacity`.
template <typename T> class EventLog {
public:
    struct Entry {
        std::uint64_t sequence;
        T value;
    };

    explicit EventLog(std::size_t capacity)
        : capacity_(capacity) {}

    void append(T value) {
        {
            const std::lock_guard lock(mutex_);
            entries_.push_back({++last_, std::move(value)});
            if (entries_.size() > capacity_)
                entries_.pop_front();
        }
        changed_.notify_all();
    }

    std::optional<Entry> latest() const {
        const std::lock_guard lock(mutex_);
        return entries_.empty() ? std::nullopt : std::optional<Entry>(entries_.back());
    }

    std::vector<Entry> recent(std::size_t count) const {
        const std::lock_guard lock(mutex_);
        const auto skip = entries_.size() > count ? entries_.size() - count : 0;
        return {entries_.begin() + static_cast<std::ptrdiff_t>(skip), entries_.end()};
    }

    // Entries after `cursor`; waits up to `timeout` for the first one. Empty on time-out or once closed.
    std::vector<Entry> after(std::uint64_t cursor, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return closed_ || last_ > cursor; });
        std::vector<Entry> out;
        if (closed_)
            return out;
        for (const auto& entry : entries_)
            if (entry.sequence > cursor)
                out.push_back(entry);
        return out;
    }

    std::uint64_t lastSequence() const {
        const std::lock_guard lock(mutex_);
        return last_;
    }

    void close() {
        {
            const std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
    }

    bool closed() const {
        const std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Entry> entries_;
    std::uint64_t last_ = 0;
    bool closed_ = false;
};

} // namespace standin
