#include "features/crash_report/model/report_flow.h"

#include <QHashFunctions>

#include <cmath>

size_t qHash(ReportChannel channel, size_t seed) {
    return ::qHash(static_cast<int>(channel), seed);
}

namespace report_flow {

QString mmss(std::chrono::milliseconds left) {
    const qint64 seconds = std::max<qint64>(0, left.count() / 1000);
    return QString::number(seconds / 60) + u':' + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

double ringValue(std::chrono::milliseconds left) {
    return std::clamp(double(left.count()) / 600000.0, 0.0, 1.0);
}

int tilesPerRow(int optionCount, int windowWidth) {
    return windowWidth >= 600 ? optionCount : 3;
}

QString crashDetails(const CrashExcerpt& crash) {
    qsizetype start = 0;
    const QString& text = crash.excerpt;
    while (start < text.size() && text[start].isSpace())
        ++start;
    QString details = text.mid(start);
    if (!crash.headline.isEmpty() && details.startsWith(crash.headline)) {
        qsizetype after = crash.headline.size();
        while (after < details.size() && details[after].isSpace())
            ++after;
        details = details.mid(after);
    }
    return details;
}

bool ScrubPacer::tick(int reached, bool done) {
    if (current_ >= steps_)
        return false;
    if (current_ < steps_ - 1) {
        if (current_ < reached)
            ++current_;
        return true;
    }
    if (done) {
        current_ = steps_;
        return false;
    }
    return true;
}

StepState ScrubPacer::stateOf(int i, bool encrypted) const {
    if (finished() && !encrypted && i == steps_ - 1)
        return StepState::failed;
    if (i < current_)
        return StepState::done;
    return i == current_ ? StepState::working : StepState::waiting;
}

int ReportState::beginPreparation() {
    ++epoch;
    sending = true;
    prepared.reset();
    prepareError = nullptr;
    reached = 0;
    saved = false;
    opened.clear();
    return epoch;
}

void ReportState::back() {
    ++epoch;
    sending = false;
}

bool ReportState::settle(int preparation, std::optional<PreparedReport> report, std::exception_ptr error) {
    if (preparation != epoch)
        return false;
    if (report) {
        prepared = std::move(report);
        reached = 2;
    } else {
        prepareError = std::move(error);
    }
    return true;
}

bool ReportState::scrubbed(int preparation) {
    if (preparation != epoch)
        return false;
    reached = std::max(reached, 1);
    return true;
}

ManualSteps manualSteps(const ReportState& s) {
    const bool ready = s.prepared.has_value();
    const bool opened = s.opened.contains(s.channel);
    return {
        s.saved ? StepState::done : ready ? StepState::active : StepState::waiting,
        opened ? StepState::done : s.saved ? StepState::active : StepState::waiting,
        s.saved && opened ? StepState::active : StepState::waiting,
        ready,
        ready && !s.saved,
        s.saved,
        s.saved && !opened,
    };
}

LocalStep localStep(const ReportState& s) {
    const bool ready = s.prepared.has_value();
    return {s.saved ? StepState::done : ready ? StepState::active : StepState::waiting, ready, ready && !s.saved,
            ready && s.prepared->encrypted};
}

} // namespace report_flow
