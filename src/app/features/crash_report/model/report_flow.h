#pragma once

#include "features/crash_report/data/report_services.h"

#include <QSet>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

// The destinations of a report, in the picker's order.
enum class ReportChannel { telegram, email, github, local };

// The marks of the report's steps.
enum class StepState { waiting, active, working, done, failed };

namespace report_flow {

// Every preparation stays on screen at least this long.
inline constexpr std::chrono::milliseconds minPreparation{920};
// The checklist moves on one step per tick.
inline constexpr std::chrono::milliseconds checklistTick{800};
// The trace page's session length in minutes, as its texts say it.
inline constexpr int traceMinutes = 10;

// "m:ss" of whole seconds, truncated toward zero; negative durations are 0:00.
QString mmss(std::chrono::milliseconds left);
// The countdown ring's value: the time left over ten minutes, clamped to 0..1.
double ringValue(std::chrono::milliseconds left);

// Tiles per row of the destination picker: all in one row from 600 px of window width, else three.
int tilesPerRow(int optionCount, int windowWidth);

// The crash box's details: the excerpt without leading white space, and without the headline it starts with.
QString crashDetails(const CrashExcerpt& crash);

// The pacing of the scrub checklist. A tick moves to the next step, but never past the steps whose work really
// finished (reached): the privacy step shows done only once the entries were scrubbed.
class ScrubPacer {
public:
    explicit ScrubPacer(int steps)
        : steps_(steps) {}

    // One tick of 800 ms; reached: how many steps finished for real; done: the archive is written. Answers
    // whether the pacing goes on (the timer stops once all steps are finished).
    bool tick(int reached, bool done);
    bool finished() const { return current_ >= steps_; }
    int current() const { return current_; }
    // The mark of step i; once all are finished an unencrypted archive marks its last step failed.
    StepState stateOf(int i, bool encrypted) const;

private:
    int steps_;
    int current_ = 0;
};

// The dialog's report state (the fields of one open dialog). Every Continue and Back starts a new epoch; only the
// outcome of the newest preparation is applied.
struct ReportState {
    bool sending = false;
    ReportChannel channel = ReportChannel::telegram;
    std::optional<PreparedReport> prepared;
    std::exception_ptr prepareError;
    // How many of the checklist's steps really finished.
    int reached = 0;
    bool saved = false;
    QSet<ReportChannel> opened;
    int epoch = 0;

    // Continue: the send page at once with a fresh card; the new preparation's epoch.
    int beginPreparation();
    // Back: the write page; a preparation still running is dropped.
    void back();
    // Applied only when epoch is still the current one; answers whether it was.
    bool settle(int preparation, std::optional<PreparedReport> report, std::exception_ptr error);
    bool scrubbed(int preparation);
};

// The three steps of Telegram, mail and GitHub: save, open, attach.
struct ManualSteps {
    StepState save;
    StepState open;
    StepState attach;
    bool saveEnabled;
    bool savePrimary;
    bool openEnabled;
    bool openPrimary;
};
ManualSteps manualSteps(const ReportState& state);
// The local destination's one step.
struct LocalStep {
    StepState save;
    bool saveEnabled;
    bool savePrimary;
    bool offersUnencryptedCopy;
};
LocalStep localStep(const ReportState& state);

} // namespace report_flow

size_t qHash(ReportChannel channel, size_t seed = 0);
