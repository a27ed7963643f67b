/*
 * Follows a notifier object through its life, as distinct from the state it holds: when setState()
 * reaches listeners, what a rebuild keeps, and what a failure leaves behind. TallyNotifier counts
 * its own builds and can be made to throw through a flag, so a rebuilt object can be told from a
 * new one. An error from build() leaves a notifier that can still set a state, while an error from
 * the factory leaves no object to ask for.
 */
#include "state/providers.h"

#include "fake_clock.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace platform;
using namespace std::chrono_literals;

namespace {

struct Tally {
    int count = 0;
    QString label;
    // Compares both fields, so a state with the same count and the same label is no change.
    bool operator==(const Tally&) const = default;
};

// Counts its builds in a field of its own, which must survive rebuilds.
class TallyNotifier : public Notifier<Tally> {
public:
    // The flag is read through the pointer at every build, so a test can change it later. It must
    // outlive the notifier; null means the build does not fail.
    explicit TallyNotifier(const bool* failing = nullptr) : failing_(failing) {}

    Tally build(Ref&) override {
        // Counted before the possible throw, so a failed build counts as well.
        ++builds;
        if (failing_ && *failing_)
            throw std::runtime_error("store not open");
        return {0, QStringLiteral("start")};
    }
    // Reads the old state first, so after a failed build it throws before setState() is reached.
    void increment() { setState({state().count + 1, state().label}); }
    void relabel(const QString& label) { setState({state().count, label}); }

    int builds = 0;

private:
    const bool* failing_;
};

} // namespace

TEST(Notifier, setStateReachesListenersOnlyWhenTheStateChanges) {
    const NotifierProvider<TallyNotifier> tally{"tally", Lifetime::keepAlive()};
    ProviderContainer container;
    QList<int> heard;
    auto subscription = container.listen(tally, [&](const Tally& next) { heard << next.count; });

    auto& notifier = container.notifier(tally);
    notifier.increment();
    // The label is "start" already, so the new state equals the old one and the listener hears 1,
    // 2 and not 1, 1, 2.
    notifier.relabel(QStringLiteral("start"));
    notifier.increment();

    EXPECT_EQ(heard, (QList<int>{1, 2}));
    EXPECT_EQ(container.read(tally).count, 2);
}

TEST(Notifier, aRebuildKeepsTheObjectAndADisposalDeletesIt) {
    testsupport::FakeClock clock;
    const NotifierProvider<TallyNotifier> tally{"tally", Lifetime::autoDispose(60s)};
    ProviderContainer container({}, clock);
    auto subscription = container.listen(tally, [](const Tally&) {});
    // A QPointer becomes null when its object is deleted, so the test can see the deletion without
    // touching freed memory.
    QPointer<TallyNotifier> first = &container.notifier(tally);
    first->increment();

    container.invalidate(tally);
    EXPECT_EQ(&container.notifier(tally), first.data());
    // The first build and the rebuild make 2, counted in the same object.
    EXPECT_EQ(first->builds, 2);
    EXPECT_EQ(container.read(tally).count, 0) << "the rebuild gave the first state again";

    subscription.cancel();
    clock.advance(60s);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(container.notifier(tally).builds, 1) << "a new notifier after disposal";
}

TEST(Notifier, aFailedBuildIsAnErrorStateThatSetStateCanReplace) {
    bool failing = true;
    const NotifierProvider<TallyNotifier> tally{"tally", Lifetime::keepAlive(),
                                                [&] { return std::make_unique<TallyNotifier>(&failing); }};
    ProviderContainer container;
    QStringList errors;
    auto subscription =
        container.listen(tally, [](const Tally&) {},
                         {.fireImmediately = true, .onError = [&](const Error& e) { errors << e.message(); }});

    EXPECT_EQ(errors, QStringList{"store not open"});
    EXPECT_THROW(container.read(tally), std::runtime_error);
    EXPECT_THROW(container.notifier(tally).increment(), std::runtime_error) << "state() rethrows";

    // Needs no old state, so it works where increment() threw. The flag is still true, which shows
    // that no new build was involved.
    container.notifier(tally).setState({5, QStringLiteral("recovered")});
    EXPECT_EQ(container.read(tally).count, 5);
}

namespace {
// Its build() is not reached in the test below, because the factory throws first.
class AsyncTally : public AsyncNotifier<int> {
public:
    QCoro::Task<int> build(Ref) override { co_return 0; }
};
} // namespace

TEST(Notifier, aFactoryThatThrowsLeavesNoNotifierAndItsErrorAsTheState) {
    const NotifierProvider<TallyNotifier> tally{"tally", Lifetime::keepAlive(), []() -> std::unique_ptr<TallyNotifier> {
                                                    throw std::runtime_error("no store");
                                                }};
    const AsyncNotifierProvider<AsyncTally> asyncTally{"asyncTally", Lifetime::keepAlive(),
                                                       []() -> std::unique_ptr<AsyncTally> {
                                                           throw std::runtime_error("no store");
                                                       }};
    ProviderContainer container;
    EXPECT_THROW(container.read(tally), std::runtime_error);
    EXPECT_THROW(container.notifier(tally), std::runtime_error);
    // An asynchronous provider can carry the error inside its AsyncValue, so this read returns
    // where the synchronous one throws. Asking for the notifier throws for both.
    EXPECT_EQ(container.read(asyncTally).errorOrNull()->message(), QStringLiteral("no store"));
    EXPECT_THROW(container.notifier(asyncTally), std::runtime_error);
}
