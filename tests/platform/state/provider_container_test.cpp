/*
 * Drives a ProviderContainer through small provider graphs and counts builds and notifications to
 * pin down when it recomputes. A test changes a source with setState() or invalidate() and then
 * checks which dependents were built again, in what order, and what their listeners heard. While
 * something listens, the rebuild happens inside the call that made the change; otherwise it waits
 * for the next read. Further tests cover errors, disposal and what ends together with a build.
 */
#include "state/providers.h"

#include "fake_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// With a source, each build reads the int afresh, so an invalidate picks up what the test wrote
// there; without one, the state starts at 0. The int must outlive the notifier.
class Counter : public Notifier<int> {
public:
    explicit Counter(const int* source = nullptr) : source_(source) {}
    int build(Ref&) override { return source_ ? *source_ : 0; }

private:
    const int* source_;
};

} // namespace

TEST(ProviderContainer, buildsOnceAndRebuildsAnUnwatchedProviderOnlyOnItsNextRead) {
    int builds = 0;
    // Returns the build count as the value, so each read tells which build it comes from.
    const Provider<int> counted{"counted", Lifetime::keepAlive(), [&](Ref&) { return ++builds; }};
    ProviderContainer container;

    EXPECT_FALSE(container.exists(counted));
    EXPECT_EQ(container.read(counted), 1);
    EXPECT_EQ(container.read(counted), 1);
    container.invalidate(counted);
    EXPECT_EQ(builds, 1) << "nothing listens, so the rebuild waits for a read";
    EXPECT_EQ(container.read(counted), 2);
    // refresh() builds at once and returns the new value, so no separate read is needed.
    EXPECT_EQ(container.refresh(counted), 3);
}

// A diamond a <- b, a <- c, d <- (b, c): one change of a rebuilds d once and tells d's listener once.
class Diamond : public ::testing::TestWithParam<const char*> {};

TEST_P(Diamond, oneChangeOfTheSourceRebuildsTheJoinOnce) {
    int source = 1;
    int joinBuilds = 0;
    const NotifierProvider<Counter> a{"a", Lifetime::keepAlive(), [&] { return std::make_unique<Counter>(&source); }};
    const Provider<int> b{"b", Lifetime::autoDispose(), [&](Ref& ref) { return ref.watch(a) + 1; }};
    const Provider<int> c{"c", Lifetime::autoDispose(), [&](Ref& ref) { return ref.watch(a) * 10; }};
    const Provider<int> d{"d", Lifetime::autoDispose(), [&](Ref& ref) {
                              ++joinBuilds;
                              return ref.watch(b) + ref.watch(c);
                          }};
    ProviderContainer container;
    QList<std::pair<int, int>> heard;
    auto subscription = container.listen(d, [&](const std::optional<int>& previous, int next) {
        heard.append({previous.value_or(-1), next});
    });
    ASSERT_EQ(joinBuilds, 1);

    // Set for both variants: invalidate() makes a read 5 from here, and setState(5) hands over the
    // same number, so both runs share one set of expectations.
    source = 5;
    // QByteArray compares the characters; == on two const char* would compare addresses.
    if (QByteArray(GetParam()) == "invalidate")
        container.invalidate(a);
    else
        container.notifier(a).setState(5);

    EXPECT_EQ(joinBuilds, 2);
    // The values are (1 + 1) + 1 * 10 = 12 and (5 + 1) + 5 * 10 = 56. A join rebuilt after only
    // one branch had changed would also have reported 16 or 52.
    EXPECT_EQ(heard, (QList<std::pair<int, int>>{{12, 56}}));
    EXPECT_EQ(container.read(d), 56);
}

// Any name other than "invalidate" takes the setState branch of the test.
INSTANTIATE_TEST_SUITE_P(ProviderContainer, Diamond, ::testing::Values("invalidate", "setState"));

TEST(ProviderContainer, anEqualNewValueStopsThePropagation) {
    int signBuilds = 0;
    int labelBuilds = 0;
    const NotifierProvider<Counter> number{"number", Lifetime::keepAlive()};
    const Provider<bool> positive{"positive", Lifetime::keepAlive(), [&](Ref& ref) {
                                      ++signBuilds;
                                      // True for 0 and again for 7, so this provider is rebuilt
                                      // but its equal result stops the change before it reaches
                                      // label.
                                      return ref.watch(number) >= 0;
                                  }};
    const Provider<QString> label{"label", Lifetime::keepAlive(), [&](Ref& ref) {
                                      ++labelBuilds;
                                      return ref.watch(positive) ? QStringLiteral("+") : QStringLiteral("-");
                                  }};
    ProviderContainer container;
    int heard = 0;
    // The listener at the end of the chain makes the rebuilds run during setState(), so the
    // counters can be checked without a read.
    auto subscription = container.listen(label, [&](const QString&) { ++heard; });

    container.notifier(number).setState(7);
    container.notifier(number).setState(7);

    EXPECT_EQ(signBuilds, 2) << "rebuilt for 0 -> 7, not for 7 -> 7";
    EXPECT_EQ(labelBuilds, 1);
    EXPECT_EQ(heard, 0);
}

TEST(ProviderContainer, listenHandsOverPreviousAndNextUntilCancelled) {
    const NotifierProvider<Counter> counter{"counter", Lifetime::keepAlive()};
    ProviderContainer container;
    QStringList heard;
    auto subscription = container.listen(
        counter,
        [&](const std::optional<int>& previous, int next) {
            // On the immediate first call there is no previous value, which gives "none->0".
            heard << (previous ? QString::number(*previous) : QStringLiteral("none")) + QStringLiteral("->") + QString::number(next);
        },
        {.fireImmediately = true});

    container.notifier(counter).setState(1);
    container.notifier(counter).setState(1);
    container.notifier(counter).setState(2);
    subscription.cancel();
    container.notifier(counter).setState(3);

    // Four calls of setState() leave two entries after the first: the second 1 equals the state,
    // and 3 comes after the cancel.
    EXPECT_EQ(heard, (QStringList{"none->0", "0->1", "1->2"}));
}

TEST(ProviderContainer, onDisposeRunsBeforeEachRebuildAndAtDisposal) {
    testsupport::FakeClock clock;
    QStringList log;
    int builds = 0;
    const Provider<int> tracked{"tracked", Lifetime::autoDispose(), [&](Ref& ref) {
                                    // A copy for the callback to keep, since builds may have moved
                                    // on by the time it runs.
                                    const int build = ++builds;
                                    log << QStringLiteral("build ") + QString::number(build);
                                    ref.onDispose([&log, build] { log << QStringLiteral("dispose ") + QString::number(build); });
                                    return build;
                                }};
    ProviderContainer container({}, clock);
    auto subscription = container.listen(tracked, [](int) {});

    // The subscription makes the rebuild run at once, and the first build's callback comes before
    // the second build starts.
    container.invalidate(tracked);
    subscription.cancel();
    // Gives a disposal without delay its turn to run; the subscription was the last thing that
    // held the provider.
    clock.advance(0ms);

    EXPECT_EQ(log, (QStringList{"build 1", "dispose 1", "build 2", "dispose 2"}));
    EXPECT_FALSE(container.exists(tracked));
}

TEST(ProviderContainer, aRefOfAnEndedBuildRefusesFurtherUse) {
    std::optional<Ref> kept;
    const NotifierProvider<Counter> other{"other", Lifetime::keepAlive()};
    const Provider<int> holder{"holder", Lifetime::keepAlive(), [&](Ref& ref) {
                                   // Copies the ref out of its build. Each later build overwrites
                                   // it, so kept belongs to the latest one.
                                   kept = ref;
                                   return 0;
                               }};
    ProviderContainer container;
    container.read(holder);
    ASSERT_TRUE(kept->isActive());

    container.refresh(holder);
    // Copied now because the next read overwrites kept. The read and the refresh were builds one
    // and two, so stale belongs to build two, which the third build ends.
    const Ref stale = *kept;
    container.invalidate(holder);
    container.read(holder);

    EXPECT_FALSE(stale.isActive());
    // Refused although the container and the other provider are both alive: the end of the build
    // is what counts.
    EXPECT_THROW(stale.read(other), ProviderDisposedError);
    EXPECT_THROW(stale.onDispose([] {}), ProviderDisposedError);
}

// Build errors of providers without an AsyncValue state.
TEST(ProviderContainer, aThrowingBuildKeepsItsErrorUntilARebuildSucceeds) {
    bool failing = true;
    const Provider<QString> environment{"environmentProvider", Lifetime::keepAlive(), [&](Ref&) -> QString {
                                            if (failing)
                                                throw std::logic_error("override environmentProvider");
                                            return QStringLiteral("prod");
                                        }};
    // Handles no error itself: the watch throws inside this build, so the environment's error
    // becomes the banner's state as well.
    const Provider<QString> banner{"banner", Lifetime::keepAlive(),
                                   [&](Ref& ref) -> QString { return QStringLiteral("env: ") + ref.watch(environment); }};
    ProviderContainer container;
    QStringList errors;
    QStringList values;
    auto subscription = container.listen(
        banner, [&](const QString& value) { values << value; },
        {.fireImmediately = true, .onError = [&](const Error& error) { errors << error.message(); }});

    // Caught by hand because EXPECT_THROW would check only the type, and the message matters here
    // too.
    try {
        container.read(environment);
        ADD_FAILURE() << "the error was not rethrown";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "override environmentProvider");
    }
    EXPECT_THROW(container.read(banner), std::logic_error) << "a dependent's watch rethrows it";
    // Still one entry: the reads above threw the stored error again without telling the listener a
    // second time.
    EXPECT_EQ(errors, QStringList{"override environmentProvider"});

    // Changing the flag alone does nothing, since the error is stored; invalidate() is needed to
    // make the build run again.
    failing = false;
    container.invalidate(environment);
    // The banner was not invalidated itself. It follows the environment although its watch had
    // thrown, so a failed watch still counts as a dependency.
    EXPECT_EQ(values, QStringList{"env: prod"});
    EXPECT_EQ(container.read(banner), QStringLiteral("env: prod"));
}

TEST(ProviderContainer, anExceptionInAListenerReachesNeitherTheOthersNorTheCaller) {
    const NotifierProvider<Counter> counter{"counter", Lifetime::keepAlive()};
    ProviderContainer container;
    int heard = 0;
    // Subscribed before the counting listener, so a round in order of subscription would be cut
    // short if this exception escaped.
    auto throwing = container.listen(counter, [](int) { throw std::runtime_error("listener bug"); });
    auto counting = container.listen(counter, [&](int) { ++heard; });

    EXPECT_NO_THROW(container.notifier(counter).setState(1));
    EXPECT_EQ(heard, 1);
}

// A ref.listen ends with the build that made it.
TEST(ProviderContainer, aListenOfABuildEndsWithThatBuild) {
    int source = 0;
    const NotifierProvider<Counter> counter{"counter", Lifetime::keepAlive()};
    const NotifierProvider<Counter> trigger{"trigger", Lifetime::keepAlive(),
                                            [&] { return std::make_unique<Counter>(&source); }};
    QList<int> heard;
    const Provider<int> watcher{"watcher", Lifetime::keepAlive(), [&](Ref& ref) {
                                    // Every build adds a listening. If the first one outlived its
                                    // build, the last change would be heard twice and the list
                                    // would be 1, 2, 2.
                                    ref.listen(counter, [&](int next) { heard << next; });
                                    return ref.watch(trigger);
                                }};
    ProviderContainer container;
    auto subscription = container.listen(watcher, [](int) {});

    // The watcher only listens to counter, so this change calls the callback without a rebuild.
    // The trigger is watched, and its change is what starts the second build.
    container.notifier(counter).setState(1);
    container.notifier(trigger).setState(1);
    container.notifier(counter).setState(2);

    EXPECT_EQ(heard, (QList<int>{1, 2})) << "one listening at a time";
}

// A dependent whose inputs change from build to build: it watches a window of `count` providers (one of them twice)
// that moves with another provider. A rebuild finds the edges it keeps, adds the new ones (their first builds run
// inside its own) and drops the rest. Few inputs are looked up in the dependent's own lists, many in the
// container's map; both must behave alike.
class MovingInputs : public ::testing::TestWithParam<int> {};

TEST_P(MovingInputs, aRebuildKeepsWhatItWatchesAgainAndDropsTheRest) {
    const int count = GetParam();
    const Family<NotifierProvider<Counter>, int> source{"source", Lifetime::keepAlive(),
                                                       [](int) { return std::make_unique<Counter>(); }};
    // Each source starts at 0, so a middle provider gives 1 until its source is set.
    const Family<Provider<int>, int> middle{"middle", Lifetime::keepAlive(),
                                            [&](Ref& ref, int i) { return ref.watch(source(i)) + 1; }};
    const NotifierProvider<Counter> start{"start", Lifetime::keepAlive()};
    int builds = 0;
    const Provider<int> sum{"sum", Lifetime::keepAlive(), [&](Ref& ref) {
                                ++builds;
                                const int first = ref.watch(start);
                                // Watches the first input here and again in the first round of the
                                // loop. Its value enters the total twice, yet one change of it
                                // must cause one rebuild.
                                int total = ref.watch(middle(first));
                                for (int i = first; i < first + count; ++i)
                                    total += ref.watch(middle(i));
                                return total;
                            }};
    ProviderContainer container;
    QList<int> heard;
    auto subscription = container.listen(sum, [&](int next) { heard << next; });
    // The total is made of count + 1 watches that give 1 each, so 5 for a count of 4.
    ASSERT_EQ(container.read(sum), count + 1);

    // The first window runs from 0 to count - 1 and holds source 1 once, so the total grows by 10:
    // from 5 to 15 for a count of 4.
    container.notifier(source(1)).setState(10);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(container.read(sum), count + 1 + 10);

    // With a count of 4 the window moves from 0..3 to 4..7, so the two builds share no input but
    // start. The 10 drops out, and the total is 5 again.
    container.notifier(start).setState(count);
    EXPECT_EQ(builds, 3) << "the new inputs are built inside the dependent's rebuild";
    EXPECT_EQ(container.read(sum), count + 1);

    // These two sources are outside the window now, so the total stays. They keep their 20s, which
    // show up once the window moves back.
    container.notifier(source(1)).setState(20);
    container.notifier(source(0)).setState(20);
    EXPECT_EQ(builds, 3) << "inputs of the build before no longer rebuild it";

    // This source is the first of the second window, the one watched twice, so its 5 adds 10.
    container.notifier(source(count)).setState(5);
    EXPECT_EQ(builds, 4);
    EXPECT_EQ(container.read(sum), count + 1 + 2 * 5) << "watched twice, counted twice, rebuilt once";

    // Moving back is the fifth build and gives count + 1 + 2 * 20 + 20. The next change lies
    // outside the window, and the last one raises source 0 from 20 to 21, which adds 2 in the
    // sixth build.
    container.notifier(start).setState(0);
    container.notifier(source(count)).setState(6);
    container.notifier(source(0)).setState(21);
    EXPECT_EQ(builds, 6) << "back to the first window: its inputs are watched again, the second window's are not";
    EXPECT_EQ(container.read(sum), count + 1 + 2 * 21 + 20);
    // For a count of 4 this is 15, 5, 15, 65, 67: one entry for each rebuild and none for the
    // first build, as the listening did not ask to be fired immediately.
    EXPECT_EQ(heard, (QList<int>{count + 11, count + 1, count + 11, count + 61, count + 63}));
}

// The expected totals are written in terms of count, so the same steps serve both sizes. A size
// must be at least 2, because the test needs source 1 inside the first window.
INSTANTIATE_TEST_SUITE_P(ProviderContainer, MovingInputs, ::testing::Values(4, 40));
