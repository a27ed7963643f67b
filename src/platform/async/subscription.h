#pragma once

#include <functional>
#include <utility>

namespace platform {

// Ownership of a listening: cancelling (or destroying) it stops further events and runs the source's cancel
// hook once.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> onCancel) : onCancel_(std::move(onCancel)) {}
    ~Subscription() { cancel(); }

    Subscription(Subscription&& other) noexcept : onCancel_(std::exchange(other.onCancel_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            onCancel_ = std::exchange(other.onCancel_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void cancel() {
        if (auto hook = std::exchange(onCancel_, {}))
            hook();
    }
    bool isActive() const { return static_cast<bool>(onCancel_); }

private:
    std::function<void()> onCancel_;
};

} // namespace platform
