#pragma once

#include <QList>
#include <QObject>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

// The timestamps of one rendered frame, in microseconds of one monotonic clock.
struct FrameTiming {
    qint64 buildStart = 0;
    qint64 buildFinish = 0;
    qint64 rasterStart = 0;
    qint64 rasterFinish = 0;
};

// Meters what the decorative loops cost, per frame and in process CPU time, and picks the pacing level of the
// shared clock from it: one step slower at once when frames get expensive, one step faster after 3 s of cheap ones.
// The widget toolkit reports no frame timings, so the loops' own measured paint times are the frames
// (recordPaint, gathered into one frame per tick by flushFrame).
class FrameLoad : public QObject {
    Q_OBJECT
public:
    using CpuTime = std::function<std::optional<std::chrono::microseconds>()>;

    static constexpr std::array<std::chrono::milliseconds, 4> levels{
        std::chrono::milliseconds(33), std::chrono::milliseconds(50), std::chrono::milliseconds(66),
        std::chrono::milliseconds(100)};
    static constexpr double cpuShare = 0.2;

    // The default CPU time source is the process's (processCpuTime).
    explicit FrameLoad(CpuTime cpuTime = {}, QObject* parent = nullptr);

    int level() const { return level_; }
    std::chrono::milliseconds interval() const { return levels[static_cast<size_t>(level_)]; }
    bool watched() const { return watchers_ > 0; }
    double frameMs() const { return frameMs_; }
    double cpuMs() const { return cpuMs_; }

    void watch();
    void unwatch();

    // A batch of rendered frames; ignored while nothing watches.
    void onTimings(const QList<FrameTiming>& batch);

    // One loop painted from start to end (microseconds); paints until the next flush make one frame.
    void recordPaint(qint64 startUs, qint64 endUs);
    void flushFrame();

Q_SIGNALS:
    void levelChanged(int level);

private:
    void measureCpu(const QList<FrameTiming>& batch);
    void adjust(qint64 nowUs);
    void setLevel(int level);

    CpuTime cpuTime_;
    int level_ = 0;
    double frameMs_ = 0;
    double cpuMs_ = 0;
    double lastCpuMs_ = 0;
    std::optional<std::chrono::microseconds> cpuAt_;
    std::optional<qint64> sampleAt_;
    int frames_ = 0;
    std::optional<qint64> fastSince_;
    int watchers_ = 0;
    // The frame being painted: its first start, the summed paint time and its last end.
    std::optional<FrameTiming> pending_;
};
