#pragma once

#include "async/clock.h"

#include <kcore.pb.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// An untested outbound shows a looping "testing" look while its delay is awaited. A core that never tests it (one
// that skips the test after a reload, or loses the request) would leave it looping for good, so each wait ends after
// the delay test's time-out and the outbound then shows a still "untested" look until a result or a new test.
class DelayWaits {
public:
    // The client's delay-test time-out, the same as the hand-picking dialog's wait for its pings.
    static constexpr std::chrono::milliseconds testTimeout{30'000};

    // ended: the tags whose wait has just ended, called on the clock's callback.
    DelayWaits(platform::Clock& clock, std::function<void(const std::vector<std::string>& ended)> ended);
    ~DelayWaits();

    // The outbounds now shown. An untested one starts waiting when it was not waiting with the same test time; every
    // other outbound stops waiting.
    void observe(const std::vector<const kcore::OutboundInfo*>& shown);
    // A test was asked for these tags (every waiting tag when empty): their waits begin again.
    void again(const std::vector<std::string>& tags = {});
    bool ended(const std::string& tag) const;

private:
    struct Wait {
        qint64 sinceMs = 0;
        qint64 testSeconds = 0;
        bool ended = false;
    };
    qint64 nowMs() const;
    void schedule();
    void expire();

    platform::Clock& clock_;
    std::function<void(const std::vector<std::string>&)> onEnded_;
    std::unordered_map<std::string, Wait> waits_;
    std::unique_ptr<platform::TimerHandle> timer_;
};
