/*
 * Checks providers whose value arrives later, from a task, a notifier's task or a stream, and is
 * seen as loading, data or error. Completers and a manual source let a test decide when a result
 * arrives, and a fake clock drives the release of providers that are no longer used. Much of it
 * concerns overlap: builds replaced while still running, futures awaited when the container goes,
 * and notifiers disposed in the middle of a build.
 */
#include "state/providers.h"

#include "fake_clock.h"
#include "state_test_support.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

using namespace platform;
using namespace std::chrono_literals;
using statetest::Completer;

namespace {

// Hands each build of a provider its own completer.
class Builds {
public:
    // The completers are kept for the life of the helper, so a build already replaced can still be
    // completed late and its result seen to be dropped.
    QCoro::Task<int> next() {
        completers_.push_back(std::make_unique<Completer<int>>());
        return completers_.back()->wait();
    }
    // at() throws for a build that has not begun, so indexing also shows that the rebuild took
    // place.
    Completer<int>& operator[](std::size_t build) { return *completers_.at(build); }
    std::size_t count() const { return completers_.size(); }

private:
    std::deque<std::unique_ptr<Completer<int>>> completers_;
};

// Compares through the text form, which also shows the previous value that a loading state
// carries.
QStringList texts(const QList<AsyncValue<int>>& values) {
    QStringList result;
    for (const auto& value : values)
        result << value.toString();
    return result;
}

} // namespace

TEST(FutureProvider, deliversLoadingThenTheData) {
    Completer<int> gate;
    const FutureProvider<int> remote{"remote", Lifetime::keepAlive(),
                                     [&](Ref) -> QCoro::Task<int> { co_return co_await gate.wait() * 2; }};
    ProviderContainer container;
    QList<AsyncValue<int>> heard;
    // fireImmediately reports the state at the time of listening; without it the first loading
    // state would not be heard.
    auto subscription =
        container.listen(remote, [&](const AsyncValue<int>& next) { heard << next; }, {.fireImmediately = true});

    gate.complete(21);

    EXPECT_EQ(texts(heard), (QStringList{"AsyncValue.loading()", "AsyncValue.data(42)"}));
}

TEST(FutureProvider, aFailingTaskBecomesAnErrorWithItsStackTrace) {
    Completer<int> gate;
    const FutureProvider<int> remote{"remote", Lifetime::keepAlive(),
                                     [&](Ref) -> QCoro::Task<int> { co_return co_await gate.wait(); }};
    ProviderContainer container;
    auto subscription = container.listen(remote, [](const AsyncValue<int>&) {});

    // The exception passes through the awaiting coroutine into the provider's state. It is kept
    // with its type, so value() below throws the same runtime_error again.
    gate.fail(std::make_exception_ptr(std::runtime_error("connection refused")));

    const auto state = container.read(remote);
    ASSERT_TRUE(state.hasError());
    EXPECT_EQ(state.errorOrNull()->message(), QStringLiteral("connection refused"));
    EXPECT_FALSE(state.errorOrNull()->stackTrace.isEmpty());
    EXPECT_THROW(state.value(), std::runtime_error);
}

TEST(FutureProvider, aTaskDoneWithinTheBuildSkipsLoading) {
    const FutureProvider<int> ready{"ready", Lifetime::keepAlive(), [](Ref) -> QCoro::Task<int> { co_return 5; }};
    ProviderContainer container;
    QList<AsyncValue<int>> heard;
    auto subscription =
        container.listen(ready, [&](const AsyncValue<int>& next) { heard << next; }, {.fireImmediately = true});
    // The task had ended before the listener was called, so no loading state is shown in between.
    EXPECT_EQ(texts(heard), QStringList{"AsyncValue.data(5)"});
}

TEST(FutureProvider, aReloadKeepsThePreviousDataAndDropsTheResultOfAReplacedBuild) {
    Builds builds;
    const FutureProvider<int> remote{"remote", Lifetime::keepAlive(), [&](Ref) { return builds.next(); }};
    ProviderContainer container;
    QList<AsyncValue<int>> heard;
    auto subscription = container.listen(remote, [&](const AsyncValue<int>& next) { heard << next; });
    // Listening has already started build 0; with a listener present, each invalidate below starts
    // the next one right away.
    builds[0].complete(1);

    container.invalidate(remote);
    container.invalidate(remote);
    // Build 1 was replaced by the second invalidate, so its 2 must not reach the listener.
    builds[1].complete(2);
    builds[2].complete(3);

    EXPECT_EQ(builds.count(), 3u);
    // Two reloads are heard as one loading state, still carrying the previous 1, and then the data
    // of the last build.
    EXPECT_EQ(texts(heard), (QStringList{"AsyncValue.data(1)", "AsyncValue.loading(previous: 1)",
                                         "AsyncValue.data(3)"}));
}

TEST(FutureProvider, theFutureWaitsForTheValueAndKeepsTheProviderMeanwhile) {
    testsupport::FakeClock clock;
    Completer<int> gate;
    int builds = 0;
    const FutureProvider<int> remote{"remote", Lifetime::autoDispose(), [&](Ref) -> QCoro::Task<int> {
                                         ++builds;
                                         co_return co_await gate.wait();
                                     }};
    ProviderContainer container({}, clock);

    // Nobody listens; the waiting future alone has to hold the auto-dispose provider through the
    // hour that follows.
    const auto value = statetest::probe(container.future(remote));
    clock.advance(1h);
    ASSERT_FALSE(value->done);
    EXPECT_TRUE(container.exists(remote));

    gate.complete(9);
    EXPECT_EQ(value->value, 9);
    // Release is put off to the clock, so even a step of zero is needed to let it happen.
    clock.advance(0ms);
    EXPECT_FALSE(container.exists(remote)) << "released once it settled";
    // The gate is already complete, so the second build ends at once with the same 9.
    EXPECT_EQ(statetest::probe(container.future(remote))->value, 9);
    EXPECT_EQ(builds, 2) << "the next use built it afresh";
}

TEST(FutureProvider, theFutureOfAFailedProviderThrowsItsError) {
    const FutureProvider<int> broken{"broken", Lifetime::keepAlive(), [](Ref) -> QCoro::Task<int> {
                                         throw std::runtime_error("no repository");
                                         // Not reached, but it makes the lambda a coroutine.
                                         // Without it the exception would leave the call itself
                                         // instead of being stored in the task.
                                         co_return 0;
                                     }};
    ProviderContainer container;
    const auto value = statetest::probe(container.future(broken));
    ASSERT_TRUE(value->done);
    EXPECT_THROW(std::rethrow_exception(value->exception), std::runtime_error);
}

TEST(FutureProvider, aFutureStillWaitingWhenTheContainerGoesEndsWithAnError) {
    Completer<int> gate;
    const FutureProvider<int> remote{"remote", Lifetime::keepAlive(),
                                     [&](Ref) -> QCoro::Task<int> { co_return co_await gate.wait(); }};
    // Declared outside the block, so the result can be read after the container is gone.
    std::shared_ptr<statetest::Probe<int>> value;
    {
        ProviderContainer container;
        value = statetest::probe(container.future(remote));
    }
    ASSERT_TRUE(value->done);
    // The gate was never completed, so without this error the waiting task would hang for good.
    EXPECT_THROW(std::rethrow_exception(value->exception), ProviderDisposedError);
}

// A provider awaiting another's future rebuilds when that provider starts a new build, not when the build it
// awaits finishes.
TEST(FutureProvider, watchFutureRebuildsOnANewBuildOfTheSourceOnly) {
    Builds builds;
    int dependentBuilds = 0;
    const FutureProvider<int> source{"source", Lifetime::keepAlive(), [&](Ref) { return builds.next(); }};
    const FutureProvider<int> tenfold{"tenfold", Lifetime::keepAlive(), [&](Ref ref) -> QCoro::Task<int> {
                                          ++dependentBuilds;
                                          // co_await binds tighter than the product, so the
                                          // awaited value is what gets multiplied.
                                          co_return co_await ref.watchFuture(source) * 10;
                                      }};
    ProviderContainer container;
    auto subscription = container.listen(tenfold, [](const AsyncValue<int>&) {});
    builds[0].complete(1);
    EXPECT_EQ(container.read(tenfold), AsyncValue<int>::data(10));
    // The source went from loading to data without starting a new build, so the dependent ran
    // once: 1 * 10 = 10.
    EXPECT_EQ(dependentBuilds, 1);

    container.invalidate(source);
    // The new build of the source is enough to restart the dependent, before there is a result.
    // When 2 arrives the build already waiting takes it and gives 20.
    EXPECT_EQ(dependentBuilds, 2);
    EXPECT_TRUE(container.read(tenfold).isLoading());
    builds[1].complete(2);
    EXPECT_EQ(container.read(tenfold), AsyncValue<int>::data(20));
    EXPECT_EQ(dependentBuilds, 2);
}

namespace {

// Each build waits at the gate and makes a list of as many names as the number it gets, so 2 gives
// "0" and "1"; a negative number makes it throw. The gate is held by reference and must outlive
// the notifier.
class Profiles : public AsyncNotifier<QStringList> {
public:
    explicit Profiles(Completer<int>& gate) : gate_(gate) {}

    QCoro::Task<QStringList> build(Ref) override {
        ++builds;
        const int count = co_await gate_.wait();
        if (count < 0)
            throw std::runtime_error("repository failed");
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << QString::number(i);
        co_return names;
    }
    // Appends to the list in the present state, so a build must have ended in data first.
    void add(const QString& name) { setState(State::data(state().value() + QStringList{name})); }

    int builds = 0;

private:
    Completer<int>& gate_;
};

// A notifier without a value: its data state holds std::monostate, and its build ends without
// waiting.
class Reset : public AsyncNotifier<void> {
public:
    QCoro::Task<> build(Ref) override { co_return; }
};

} // namespace

TEST(AsyncNotifier, buildsToLoadingThenDataAndTakesLaterStates) {
    Completer<int> gate;
    const AsyncNotifierProvider<Profiles> profiles{"profiles", Lifetime::keepAlive(),
                                                   [&] { return std::make_unique<Profiles>(gate); }};
    const AsyncNotifierProvider<Reset> reset{"reset", Lifetime::keepAlive()};
    ProviderContainer container;
    auto subscription = container.listen(profiles, [](const AsyncValue<QStringList>&) {});
    EXPECT_TRUE(container.notifier(profiles).state().isLoading());

    gate.complete(2);
    // The state set by hand replaces the built one, and no new build runs to undo it.
    container.notifier(profiles).add(QStringLiteral("new"));

    EXPECT_EQ(container.read(profiles).value(), (QStringList{"0", "1", "new"}));
    EXPECT_EQ(container.read(reset), AsyncValue<std::monostate>::data({}));
}

TEST(AsyncNotifier, aThrowingBuildBecomesAnErrorState) {
    Completer<int> gate;
    const AsyncNotifierProvider<Profiles> profiles{"profiles", Lifetime::keepAlive(),
                                                   [&] { return std::make_unique<Profiles>(gate); }};
    ProviderContainer container;
    auto subscription = container.listen(profiles, [](const AsyncValue<QStringList>&) {});
    // A negative number is the signal for the build to throw.
    gate.complete(-1);
    EXPECT_EQ(container.read(profiles).errorOrNull()->message(), QStringLiteral("repository failed"));
}

TEST(AsyncNotifier, aBuildStillRunningAtDisposalKeepsItsNotifierUntilItEnds) {
    testsupport::FakeClock clock;
    Completer<int> gate;
    const AsyncNotifierProvider<Profiles> profiles{"profiles", Lifetime::autoDispose(),
                                                   [&] { return std::make_unique<Profiles>(gate); }};
    ProviderContainer container({}, clock);
    auto subscription = container.listen(profiles, [](const AsyncValue<QStringList>&) {});
    // Watches the notifier without owning it, so its deletion can be seen.
    QPointer<Profiles> notifier = &container.notifier(profiles);

    subscription.cancel();
    clock.advance(0ms);
    ASSERT_FALSE(container.exists(profiles));
    // The provider is gone, but the suspended coroutine belongs to a member function and still
    // needs its object.
    EXPECT_FALSE(notifier.isNull()) << "its build still runs on it";

    // Completing the gate lets the build end, which frees the notifier; its result has no provider
    // left to go to.
    gate.complete(1);
    EXPECT_TRUE(notifier.isNull());
    EXPECT_FALSE(container.exists(profiles)) << "the dropped result did not bring it back";
}

TEST(StreamProvider, followsTheLatestEventUntilRebuiltOrDisposed) {
    testsupport::FakeClock clock;
    statetest::ManualSource<int> source;
    const StreamProvider<int> status{"status", Lifetime::autoDispose(), [&](Ref&) { return source.stream(); }};
    ProviderContainer container({}, clock);
    QList<AsyncValue<int>> heard;
    auto subscription =
        container.listen(status, [&](const AsyncValue<int>& next) { heard << next; }, {.fireImmediately = true});

    source.add(1);
    source.add(2);
    // An error event becomes the state but does not end the subscription, so the 3 after it still
    // arrives.
    source.addError(Error::of(std::runtime_error("stream hiccup")));
    source.add(3);
    EXPECT_EQ(texts(heard), (QStringList{"AsyncValue.loading()", "AsyncValue.data(1)", "AsyncValue.data(2)",
                                         "AsyncValue.error(stream hiccup)", "AsyncValue.data(3)"}));

    container.invalidate(status);
    // One listener means that the old subscription was dropped; with two, events would arrive
    // twice.
    EXPECT_EQ(source.listeners(), 1) << "the rebuild replaced the subscription";
    EXPECT_EQ(container.read(status).toString(), QStringLiteral("AsyncValue.loading(previous: 3)"));

    subscription.cancel();
    clock.advance(0ms);
    // With the last listener gone, releasing the provider also has to let go of the stream.
    EXPECT_EQ(source.listeners(), 0);
}
