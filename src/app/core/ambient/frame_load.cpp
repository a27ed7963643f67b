/*
 * Turns measured paint times into a pacing level. recordPaint adds up the paints of a tick,
 * flushFrame hands them to onTimings as one frame, and the smoothed frame time and the CPU time
 * per frame decide in adjust whether the level moves by one step. Nothing is gathered while no one
 * watches.
 */
#include "core/ambient/frame_load.h"

#include "core/utils/process_cpu_time.h"

#include <algorithm>

namespace {

constexpr qint64 cpuWindowUs = 2'000'000;
constexpr qint64 fasterAfterUs = 3'000'000;
constexpr double smoothing = 0.15;

double levelMs(int level) {
    return static_cast<double>(FrameLoad::levels[static_cast<size_t>(level)].count());
}

} // namespace

FrameLoad::FrameLoad(CpuTime cpuTime, QObject* parent)
    : QObject(parent)
    , cpuTime_(cpuTime ? std::move(cpuTime) : CpuTime(processCpuTime)) {}

void FrameLoad::watch() {
    ++watchers_;
}

void FrameLoad::unwatch() {
    if (watchers_ <= 1) {
        watchers_ = 0;
        // The next watch starts a fresh CPU window; the level and the averages stay.
        cpuAt_.reset();
        pending_.reset();
        return;
    }
    --watchers_;
}

void FrameLoad::onTimings(const QList<FrameTiming>& batch) {
    if (!watched() || batch.isEmpty())
        return;
    measureCpu(batch);
    for (const auto& timing : batch) {
        const qint64 costUs =
            std::max(timing.buildFinish - timing.buildStart, timing.rasterFinish - timing.rasterStart);
        const double cost = static_cast<double>(costUs) / 1000.0;
        // Zero means no frame yet, so the first cost is taken whole. Later ones move the average
        // by 15%: from 10 ms, a 20 ms frame gives 11.5 ms.
        frameMs_ = frameMs_ == 0 ? cost : frameMs_ + (cost - frameMs_) * smoothing;
        adjust(timing.rasterFinish);
    }
}

void FrameLoad::recordPaint(qint64 startUs, qint64 endUs) {
    if (!watched())
        return;
    if (!pending_) {
        pending_ = FrameTiming{startUs, endUs, startUs, endUs};
        return;
    }
    const qint64 cost = endUs - startUs;
    pending_->buildFinish += cost;
    pending_->rasterFinish = std::max(pending_->rasterFinish, endUs);
    // The start is moved back so that the span holds paint time without the gaps. Paints at 0 to
    // 100 and 500 to 700 give 400 to 700, a cost of 300.
    pending_->rasterStart = pending_->rasterFinish - (pending_->buildFinish - pending_->buildStart);
}

void FrameLoad::flushFrame() {
    if (!pending_)
        return;
    const FrameTiming frame = *pending_;
    pending_.reset();
    onTimings({frame});
}

void FrameLoad::measureCpu(const QList<FrameTiming>& batch) {
    const qint64 t = batch.back().rasterFinish;
    if (!cpuAt_ || !sampleAt_) {
        cpuAt_ = cpuTime_ ? cpuTime_() : std::nullopt;
        sampleAt_ = t;
        frames_ = 0;
        return;
    }
    frames_ += static_cast<int>(batch.size());
    if (t - *sampleAt_ < cpuWindowUs)
        return;
    const auto now = cpuTime_ ? cpuTime_() : std::nullopt;
    // A failed reading keeps the old sample and frame count, so the next good one covers a longer
    // window.
    if (!now)
        return;
    const double perFrame = static_cast<double>((*now - *cpuAt_).count()) / 1000.0 / frames_;
    // Two busy windows in a row are needed to count.
    cpuMs_ = std::min(lastCpuMs_, perFrame);
    lastCpuMs_ = perFrame;
    cpuAt_ = now;
    sampleAt_ = t;
    frames_ = 0;
}

void FrameLoad::adjust(qint64 nowUs) {
    const double current = levelMs(level_);
    // At level 0 (33 ms) the step up comes above 19.8 ms per frame or 6.6 ms of CPU. The way back
    // from level 1 needs less than 9.9 ms and 3.3 ms, and this gap keeps the level from swinging.
    if (level_ < 3 && (frameMs_ > 0.6 * current || cpuMs_ > cpuShare * current)) {
        fastSince_.reset();
        setLevel(level_ + 1);
        return;
    }
    if (level_ > 0) {
        const double faster = levelMs(level_ - 1);
        if (frameMs_ < 0.3 * faster && cpuMs_ < cpuShare * 0.5 * faster) {
            if (!fastSince_)
                fastSince_ = nowUs;
            if (nowUs - *fastSince_ >= fasterAfterUs) {
                fastSince_.reset();
                setLevel(level_ - 1);
            }
            return;
        }
    }
    fastSince_.reset();
}

void FrameLoad::setLevel(int level) {
    if (level == level_)
        return;
    level_ = level;
    Q_EMIT levelChanged(level);
}
