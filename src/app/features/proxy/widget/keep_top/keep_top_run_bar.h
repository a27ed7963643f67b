#pragma once

#include "features/proxy/keep_top/keep_top_counts.h"

#include <QColor>
#include <QWidget>

#include <chrono>
#include <optional>

namespace platform {
class ProviderContainer;
}
class AmbientLoop;
class Transition;

// The run bar: what runs and what keep top aims at, or while picking how far the test has come. Without a tally the
// segments move to a new share over 500 ms; with one they change at once. While busy an indeterminate segment sweeps
// along the bar on the ambient clock (a still full bar when loops stand still).
class KeepTopRunBar final : public QWidget {
public:
    static constexpr std::chrono::milliseconds shareTime{500};
    static constexpr std::chrono::milliseconds sweepPeriod{1800};

    struct Tally {
        TestedCounts counts;
        QColor colour;
    };

    explicit KeepTopRunBar(platform::ProviderContainer& container, QWidget* parent = nullptr);
    void show(int shown, int target, int total, bool busy, std::optional<Tally> tally);
    QSize sizeHint() const override { return {200, 8}; }

    // The shares drawn now: the back segment (the target, or failed and working) and the front one.
    double backShare() const;
    double frontShare() const;
    bool sweeping() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    platform::ProviderContainer& container_;
    bool busy_ = false;
    bool shownOnce_ = false;
    std::optional<Tally> tally_;
    Transition* back_;
    Transition* front_;
    AmbientLoop* sweep_ = nullptr;
};
