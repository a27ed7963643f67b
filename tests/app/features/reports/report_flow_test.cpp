#include "features/crash_report/model/report_flow.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using namespace report_flow;
using namespace std::chrono_literals;

TEST(ReportFlow, countdownText) {
    struct Case {
        std::chrono::milliseconds left;
        QString text;
    };
    for (const Case& c : {Case{600000ms, u"10:00"_s}, Case{599400ms, u"9:59"_s}, Case{65000ms, u"1:05"_s},
                         Case{59999ms, u"0:59"_s}, Case{900000ms, u"15:00"_s}, Case{-1ms, u"0:00"_s},
                         Case{-70000ms, u"0:00"_s}})
        EXPECT_EQ(mmss(c.left), c.text) << c.left.count();
    EXPECT_DOUBLE_EQ(ringValue(900000ms), 1.0);
    EXPECT_DOUBLE_EQ(ringValue(-5ms), 0.0);
    EXPECT_LT(ringValue(599400ms), 1.0);
}

TEST(ReportFlow, destinationRows) {
    EXPECT_EQ(tilesPerRow(4, 600), 4);
    EXPECT_EQ(tilesPerRow(4, 599), 3);
}

TEST(ReportFlow, crashDetailsDropTheHeadline) {
    EXPECT_EQ(crashDetails({u"panic: x"_s, u"\n  panic: x\n\ngoroutine 1"_s}), u"goroutine 1"_s);
    // A headline shortened with an ellipsis keeps the whole excerpt.
    EXPECT_EQ(crashDetails({u"panic: a very…"_s, u"panic: a very long line\nnext"_s}), u"panic: a very long line\nnext"_s);
}

TEST(ReportFlow, checklistPacing) {
    // Done from the start: 800 ms per step, all done after 1600 ms whatever the archive took.
    ScrubPacer pacer(2);
    EXPECT_EQ(pacer.stateOf(0, true), StepState::working);
    EXPECT_TRUE(pacer.tick(2, true));
    EXPECT_EQ(pacer.stateOf(0, true), StepState::done);
    EXPECT_EQ(pacer.stateOf(1, true), StepState::working);
    EXPECT_FALSE(pacer.tick(2, true));
    EXPECT_TRUE(pacer.finished());
    EXPECT_EQ(pacer.stateOf(1, true), StepState::done);
    EXPECT_EQ(pacer.stateOf(1, false), StepState::failed);

    // The privacy step never shows done before the entries were scrubbed; the last step works until done.
    ScrubPacer slow(2);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(slow.tick(0, false));
    EXPECT_EQ(slow.stateOf(0, true), StepState::working);
    EXPECT_EQ(slow.stateOf(1, true), StepState::waiting);
    EXPECT_TRUE(slow.tick(1, false));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(slow.tick(1, false));
    EXPECT_EQ(slow.stateOf(0, true), StepState::done);
    EXPECT_EQ(slow.stateOf(1, true), StepState::working);
    EXPECT_FALSE(slow.tick(2, true));
    EXPECT_EQ(slow.stateOf(1, true), StepState::done);
}

TEST(ReportFlow, backAndContinueEpochs) {
    ReportState state;
    const int first = state.beginPreparation();
    EXPECT_TRUE(state.sending);
    state.back();
    EXPECT_FALSE(state.sending);
    const int second = state.beginPreparation();
    // The first preparation's outcome is dropped, the second's applied.
    EXPECT_FALSE(state.scrubbed(first));
    EXPECT_FALSE(state.settle(first, PreparedReport{true, u"/a.zip"_s}, nullptr));
    EXPECT_FALSE(state.prepared);
    EXPECT_TRUE(state.settle(second, PreparedReport{false, u"/b.zip"_s}, nullptr));
    EXPECT_EQ(state.prepared->file, u"/b.zip"_s);

    // Saving and opening advance the steps; switching destination keeps them; Continue clears them.
    auto steps = manualSteps(state);
    EXPECT_EQ(steps.save, StepState::active);
    EXPECT_TRUE(steps.savePrimary);
    EXPECT_FALSE(steps.openEnabled);
    state.saved = true;
    steps = manualSteps(state);
    EXPECT_EQ(steps.save, StepState::done);
    EXPECT_TRUE(steps.openEnabled && steps.openPrimary);
    state.opened.insert(ReportChannel::telegram);
    steps = manualSteps(state);
    EXPECT_EQ(steps.open, StepState::done);
    EXPECT_TRUE(steps.openEnabled);
    EXPECT_FALSE(steps.openPrimary);
    EXPECT_EQ(steps.attach, StepState::active);
    state.channel = ReportChannel::github;
    steps = manualSteps(state);
    EXPECT_EQ(steps.save, StepState::done);
    EXPECT_EQ(steps.open, StepState::active);
    EXPECT_FALSE(localStep(state).offersUnencryptedCopy); // the archive is not encrypted
    state.back();
    state.beginPreparation();
    EXPECT_FALSE(state.saved);
    EXPECT_TRUE(state.opened.isEmpty());
    EXPECT_EQ(manualSteps(state).save, StepState::waiting);

    // A failed preparation leaves every step waiting.
    const int third = state.epoch;
    EXPECT_TRUE(state.settle(third, std::nullopt, std::make_exception_ptr(std::runtime_error("no core"))));
    EXPECT_FALSE(manualSteps(state).saveEnabled);
}

} // namespace
