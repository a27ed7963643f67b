#include "state/providers.h"

#include "fake_clock.h"
#include "state_test_support.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;

namespace {

class ReentrantCounter : public Notifier<int> {
public:
    int build(Ref&) override { return 0; }
    void set(int value) { setState(value); }
};

// Awaits the provider's future, then drops the container that gave it.
QCoro::Task<> dropAfterFuture(std::unique_ptr<ProviderContainer>& owner, const FutureProvider<int>& provider,
                              bool& finished) {
    const int value = co_await owner->future(provider);
    EXPECT_EQ(value, 3);
    owner.reset();
    finished = true;
}

} // namespace

// A listener that sets the state again while a change is being delivered: everyone ends on the latest state,
// and no one hears an older state after a newer one.
TEST(ProviderReentrancy, aStateSetByAListenerIsTheLastEveryListenerHears) {
    const NotifierProvider<ReentrantCounter> counter{"counter", Lifetime::keepAlive()};
    const Provider<int> doubled{"doubled", Lifetime::keepAlive(), [&](Ref& ref) { return ref.watch(counter) * 2; }};
    ProviderContainer container;
    QList<std::pair<std::optional<int>, int>> first;
    QList<std::pair<std::optional<int>, int>> second;
    auto bumping = container.listen(counter, [&](const std::optional<int>& previous, int next) {
        first << std::pair(previous, next);
        if (next == 1)
            container.notifier(counter).set(2);
    });
    auto watching = container.listen(
        counter, [&](const std::optional<int>& previous, int next) { second << std::pair(previous, next); });
    QList<int> doubles;
    auto derived = container.listen(doubled, [&](int next) { doubles << next; });

    container.notifier(counter).set(1);

    using Heard = QList<std::pair<std::optional<int>, int>>;
    EXPECT_EQ(first, (Heard{{0, 1}, {1, 2}}));
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(second.back().second, 2) << "the last state heard is the current one";
    for (const auto& [previous, next] : second)
        EXPECT_NE(next, 1) << "1 was replaced before this listener's turn came";
    EXPECT_EQ(container.read(counter), 2);
    ASSERT_FALSE(doubles.isEmpty());
    EXPECT_EQ(doubles.back(), 4);
}

// A stream whose listening fails at once is an error state like a throwing builder, and a rebuild recovers.
TEST(ProviderReentrancy, aStreamThatFailsWhenListenedToIsAnErrorState) {
    bool failing = true;
    statetest::ManualSource<int> source;
    const StreamProvider<int> status{"status", Lifetime::keepAlive(), [&](Ref&) {
                                         if (!failing)
                                             return source.stream();
                                         return Stream<int>([](Observer<int>) -> Subscription {
                                             throw std::runtime_error("socket closed");
                                         });
                                     }};
    ProviderContainer container;

    AsyncValue<int> state = AsyncValue<int>::loading();
    ASSERT_NO_THROW(state = container.read(status));
    ASSERT_TRUE(state.hasError());
    EXPECT_EQ(state.errorOrNull()->message(), QStringLiteral("socket closed"));

    failing = false;
    auto subscription = container.listen(status, [](const AsyncValue<int>&) {});
    container.invalidate(status);
    source.add(7);
    EXPECT_EQ(container.read(status), AsyncValue<int>::data(7)) << "later events reach the state";
}

// Destroying the container from inside a listener (a reset) must not leave the delivery in freed memory.
TEST(ProviderReentrancy, aListenerMayDestroyTheContainer) {
    const NotifierProvider<ReentrantCounter> counter{"counter", Lifetime::keepAlive()};
    const Provider<int> doubled{"doubled", Lifetime::keepAlive(), [&](Ref& ref) { return ref.watch(counter) * 2; }};
    auto container = std::make_unique<ProviderContainer>();
    int heardByLater = 0;
    auto resetting = container->listen(counter, [&](int) { container.reset(); });
    auto later = container->listen(counter, [&](int) { ++heardByLater; });
    auto derived = container->listen(doubled, [](int) {});

    container->notifier(counter).set(1);

    EXPECT_EQ(container, nullptr);
    EXPECT_EQ(heardByLater, 0) << "nothing is delivered once the container is gone";
}

// A coroutine awaiting a future is resumed while the settled value is being delivered; it may drop the container.
TEST(ProviderReentrancy, aCoroutineResumedByAFutureMayDestroyTheContainer) {
    statetest::Completer<int> gate;
    const FutureProvider<int> remote{"remote", Lifetime::keepAlive(),
                                     [&](Ref) -> QCoro::Task<int> { co_return co_await gate.wait(); }};
    auto container = std::make_unique<ProviderContainer>();
    auto listening = container->listen(remote, [](const AsyncValue<int>&) {});
    bool done = false;
    dropAfterFuture(container, remote, done);

    gate.complete(3);

    EXPECT_TRUE(done);
    EXPECT_EQ(container, nullptr);
}

// Invalidating the provider being delivered, from its own listener, rebuilds it once more and ends consistent.
TEST(ProviderReentrancy, aListenerMayInvalidateTheProviderItHears) {
    const NotifierProvider<ReentrantCounter> counter{"counter", Lifetime::keepAlive()};
    int builds = 0;
    const Provider<int> doubled{"doubled", Lifetime::keepAlive(), [&](Ref& ref) {
                                    ++builds;
                                    return ref.watch(counter) * 2;
                                }};
    ProviderContainer container;
    QList<int> heard;
    auto subscription = container.listen(doubled, [&](int next) {
        heard << next;
        if (next == 2)
            container.invalidate(doubled);
    });

    container.notifier(counter).set(1);

    EXPECT_EQ(heard, QList<int>{2});
    EXPECT_EQ(builds, 3) << "first build, the change, the invalidate";
    EXPECT_EQ(container.read(doubled), 2);
}

// A listener that cancels its own and another's subscription during delivery.
TEST(ProviderReentrancy, aListenerMayCancelSubscriptionsWhileHearing) {
    testsupport::FakeClock clock;
    const NotifierProvider<ReentrantCounter> counter{"counter", Lifetime::autoDispose()};
    ProviderContainer container({}, clock);
    std::optional<Subscription> own;
    std::optional<Subscription> other;
    int otherHeard = 0;
    own.emplace(container.listen(counter, [&](int) {
        own.reset();
        other.reset();
    }));
    other.emplace(container.listen(counter, [&](int) { ++otherHeard; }));

    container.notifier(counter).set(1);
    EXPECT_EQ(otherHeard, 0);
    clock.advance(0ms);
    EXPECT_FALSE(container.exists(counter));
}

namespace {

class Waiting : public AsyncNotifier<int> {
public:
    Waiting(statetest::Completer<int>& gate, const FutureProvider<int>& source) : gate_(gate), source_(source) {}
    QCoro::Task<int> build(Ref ref) override {
        const int first = co_await gate_.wait();
        co_return first + co_await ref.watchFuture(source_);
    }

private:
    statetest::Completer<int>& gate_;
    const FutureProvider<int>& source_;
};

} // namespace

// Builds suspended when the container goes end later without touching it: one on an outside task, one on the
// future of another provider of the same container.
TEST(ProviderReentrancy, buildsStillRunningWhenTheContainerGoesEndHarmlessly) {
    statetest::Completer<int> gate;
    statetest::Completer<int> sourceGate;
    const FutureProvider<int> source{"source", Lifetime::keepAlive(),
                                     [&](Ref) -> QCoro::Task<int> { co_return co_await sourceGate.wait(); }};
    const AsyncNotifierProvider<Waiting> onTask{"onTask", Lifetime::keepAlive(),
                                                [&] { return std::make_unique<Waiting>(gate, source); }};
    statetest::Completer<int> readyGate;
    const AsyncNotifierProvider<Waiting> onFuture{"onFuture", Lifetime::keepAlive(),
                                                  [&] { return std::make_unique<Waiting>(readyGate, source); }};
    QPointer<Waiting> taskNotifier;
    {
        ProviderContainer container;
        auto first = container.listen(onTask, [](const AsyncValue<int>&) {});
        auto second = container.listen(onFuture, [](const AsyncValue<int>&) {});
        taskNotifier = &container.notifier(onTask);
        readyGate.complete(1); // onFuture now awaits the source's future
    }
    EXPECT_FALSE(taskNotifier.isNull()) << "its build still runs on it";
    gate.complete(1);
    EXPECT_TRUE(taskNotifier.isNull());
}

// A provider used from its own onDispose, directly or through a dependent that watches it, is refused: it is not
// rebuilt halfway through its disposal, and nothing is left pointing at it once it is gone.
TEST(ProviderReentrancy, aProviderUsedFromItsOwnDisposalIsRefused) {
    testsupport::FakeClock clock;
    std::unique_ptr<ProviderContainer> container;
    const Provider<int>* dependent = nullptr;
    int refused = 0;
    int builds = 0;
    const Provider<int> source{"source", Lifetime::autoDispose(), [&](Ref& ref) {
                                   ++builds;
                                   ref.onDispose([&] {
                                       if (!container)
                                           return; // the container itself is going
                                       for (const Provider<int>* used : {&source, dependent}) {
                                           try {
                                               (void)container->read(*used);
                                           } catch (const ProviderDisposedError&) {
                                               ++refused;
                                           }
                                       }
                                   });
                                   return 1;
                               }};
    const Provider<int> viaSource{"viaSource", Lifetime::autoDispose(), [&](Ref& ref) { return ref.watch(source) + 1; }};
    dependent = &viaSource;
    container = std::make_unique<ProviderContainer>(std::vector<Override>{}, clock);
    container->listen(source, [](int) {}).cancel();
    container->invalidate(source); // disposed while dirty: a rebuild would run

    clock.advance(0ms);
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(builds, 1);
    EXPECT_FALSE(container->exists(source));
    clock.advance(1h);
    EXPECT_FALSE(container->exists(viaSource));
    EXPECT_EQ(container->read(viaSource), 2) << "used again later, both build afresh";
    container.reset(); // before the providers it holds
}

// A listener that destroys the container during refresh() leaves the read refused, not run in freed memory.
TEST(ProviderReentrancy, refreshAfterAListenerDestroyedTheContainerIsRefused) {
    int builds = 0;
    const Provider<int> counted{"counted", Lifetime::keepAlive(), [&](Ref&) { return ++builds; }};
    auto container = std::make_unique<ProviderContainer>();
    auto resetting = container->listen(counted, [&](int) { container.reset(); });
    ProviderContainer* raw = container.get();

    EXPECT_THROW(raw->refresh(counted), ProviderDisposedError);
    EXPECT_EQ(container, nullptr);
}

// A listener added while its provider is being disposed would never hear anything: it is refused.
TEST(ProviderReentrancy, aListenerAddedDuringDisposalIsRefused) {
    testsupport::FakeClock clock;
    std::unique_ptr<ProviderContainer> container;
    std::optional<Subscription> late;
    bool refused = false;
    const Provider<int> leaving{"leaving", Lifetime::autoDispose(), [&](Ref& ref) {
                                    ref.onDispose([&] {
                                        if (!container)
                                            return;
                                        try {
                                            late.emplace(container->listen(leaving, [](int) {}));
                                        } catch (const ProviderDisposedError&) {
                                            refused = true;
                                        }
                                    });
                                    return 1;
                                }};
    container = std::make_unique<ProviderContainer>(std::vector<Override>{}, clock);
    container->listen(leaving, [](int) {}).cancel();
    clock.advance(0ms);

    EXPECT_TRUE(refused);
    EXPECT_FALSE(late && late->isActive()) << "no subscription reports active without a provider behind it";
    late.reset();
    container.reset();
}

// A stream's cancel hook that throws is logged; the rebuild goes on and invalidate() returns normally.
TEST(ProviderReentrancy, aThrowingStreamCancelHookStaysInsideInvalidate) {
    statetest::ManualSource<int> source;
    int listens = 0;
    const StreamProvider<int> status{"status", Lifetime::keepAlive(), [&](Ref&) {
                                         ++listens;
                                         return Stream<int>([&](Observer<int> observer) {
                                             auto inner = std::make_shared<Subscription>(source.stream().listen(std::move(observer)));
                                             return Subscription([inner] {
                                                 inner->cancel();
                                                 throw std::runtime_error("socket already closed");
                                             });
                                         });
                                     }};
    ProviderContainer container;
    auto listening = container.listen(status, [](const AsyncValue<int>&) {});

    EXPECT_NO_THROW(container.invalidate(status));
    EXPECT_EQ(listens, 2);
    source.add(5);
    EXPECT_EQ(container.read(status), AsyncValue<int>::data(5));
    EXPECT_EQ(source.listeners(), 1);
}

// A listener that sets a newer state while a change is delivered: dependents rebuild once, for the newest state.
TEST(ProviderReentrancy, aNewerStateSetByAListenerRebuildsDependentsOnce) {
    const NotifierProvider<ReentrantCounter> counter{"counter", Lifetime::keepAlive()};
    QList<int> built;
    const Provider<int> doubled{"doubled", Lifetime::keepAlive(), [&](Ref& ref) {
                                    built << ref.watch(counter) * 2;
                                    return built.back();
                                }};
    ProviderContainer container;
    auto bumping = container.listen(counter, [&](int next) {
        if (next == 1)
            container.notifier(counter).set(2);
    });
    auto derived = container.listen(doubled, [](int) {});

    container.notifier(counter).set(1);

    EXPECT_EQ(built, (QList<int>{0, 4}));
}

// The container belongs to the thread that made it: use from another thread is refused at once.
TEST(ProviderReentrancy, useFromAnotherThreadIsRefused) {
    const NotifierProvider<ReentrantCounter> counter{"counter", Lifetime::keepAlive()};
    ProviderContainer container;
    int refused = 0;
    std::thread([&] {
        const std::function<void()> uses[] = {
            [&] { (void)container.read(counter); },
            [&] { auto s = container.listen(counter, [](int) {}); },
            [&] { container.invalidate(counter); },
            [&] { (void)container.exists(counter); },
        };
        for (const auto& use : uses) {
            try {
                use();
            } catch (const std::logic_error&) {
                ++refused;
            }
        }
    }).join();

    EXPECT_EQ(refused, 4);
    EXPECT_EQ(container.read(counter), 0);
}
