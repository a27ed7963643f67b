/*
 * Exercises Family, which turns an argument into a provider descriptor and hands back the same one
 * while something holds it. The tests read or listen to members through a ProviderContainer, move
 * a FakeClock past the disposal delay, and then look at memberCount(), exists() or a fresh read. A
 * listening, a second container or an override keeps a member in place, whereas a plain read does
 * so only until the delay has passed.
 */
#include "state/providers.h"

#include "fake_clock.h"
#include "state_test_support.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Hands its argument back as its state, so a read shows which argument the member was built with.
class Checklist : public Notifier<QStringList> {
public:
    explicit Checklist(QStringList selected) : selected_(std::move(selected)) {}
    QStringList build(Ref&) override { return selected_; }

private:
    QStringList selected_;
};

// The order matters: a member is named after the number of its enumerator, and unblocker, counted
// from 0, gives "chainProfile(1)".
enum class Slot { extraSecurity, unblocker };

class SlotProfile : public AsyncNotifier<QString> {
public:
    explicit SlotProfile(Slot slot) : slot_(slot) {}
    // Takes the Ref by value, unlike the synchronous builds. A coroutine can go on after its
    // caller has returned, and a copied parameter lives in the coroutine's own frame.
    QCoro::Task<QString> build(Ref) override {
        co_return slot_ == Slot::extraSecurity ? QStringLiteral("warp") : QStringLiteral("psiphon");
    }

private:
    Slot slot_;
};

} // namespace

TEST(Family, aMemberOfAnAsyncNotifierFamilyBuildsWithItsArgument) {
    const Family<AsyncNotifierProvider<SlotProfile>, Slot> chainProfile{
        "chainProfile", Lifetime::keepAlive(), [](Slot slot) { return std::make_unique<SlotProfile>(slot); }};
    ProviderContainer container;
    EXPECT_EQ(chainProfile(Slot::unblocker).name(), QStringLiteral("chainProfile(1)"));
    EXPECT_EQ(statetest::probe(container.future(chainProfile(Slot::unblocker)))->value, QStringLiteral("psiphon"));
    EXPECT_EQ(statetest::probe(container.future(chainProfile(Slot::extraSecurity)))->value, QStringLiteral("warp"));
}

TEST(Family, givesOneDescriptorPerArgumentNamedAfterIt) {
    const Family<Provider<int>, int> doubled{"doubled", Lifetime::keepAlive(), [](Ref&, int n) { return 2 * n; }};
    const Family<NotifierProvider<Checklist>, QStringList> checklist{
        "checklist", Lifetime::autoDispose(),
        [](QStringList selected) { return std::make_unique<Checklist>(std::move(selected)); }};

    EXPECT_EQ(&doubled(3), &doubled(3));
    EXPECT_NE(&doubled(3), &doubled(4));
    EXPECT_EQ(doubled(3).name(), QStringLiteral("doubled(3)"));
    const QStringList tls{QStringLiteral("tls"), QStringLiteral("quic")};
    // The second list is built separately from equal strings, so arguments are matched by value
    // and not by identity.
    EXPECT_EQ(&checklist(tls), &checklist(QStringList{QStringLiteral("tls"), QStringLiteral("quic")}));

    ProviderContainer container;
    EXPECT_EQ(container.read(doubled(3)), 6);
    EXPECT_EQ(container.read(doubled(4)), 8);
    EXPECT_EQ(container.read(checklist(tls)), tls);
}

TEST(Family, eachMemberIsDisposedOnItsOwn) {
    testsupport::FakeClock clock;
    // Declared before the container so that it outlives it, and with it the callback still
    // registered for member 2.
    QList<int> disposed;
    const Family<Provider<int>, int> update{"updateProfile", Lifetime::autoDispose(60s), [&](Ref& ref, int id) {
                                                ref.onDispose([&disposed, id] { disposed << id; });
                                                return id;
                                            }};
    ProviderContainer container({}, clock);
    auto one = container.listen(update(1), [](int) {});
    auto two = container.listen(update(2), [](int) {});

    // Only member 1 loses its listener, so the 60s run out for it alone.
    one.cancel();
    clock.advance(60s);

    EXPECT_EQ(disposed, QList<int>{1});
    EXPECT_FALSE(container.exists(update(1)));
    EXPECT_TRUE(container.exists(update(2)));
}

namespace {

// Starts at -1 and changes only through measured(), so reading -1 after 120 was set proves a new
// notifier and not a kept state.
class TagDelay : public Notifier<int> {
public:
    explicit TagDelay(QString tag)
        : tag_(std::move(tag)) {}
    int build(Ref&) override { return -1; }
    void measured(int ms) { setState(ms); }

private:
    QString tag_;
};

} // namespace

// A member nothing holds any more is freed with its state; asking for its argument again builds it afresh.
TEST(Family, aDisposedMemberIsFreedAndComesBackFresh) {
    testsupport::FakeClock clock;
    const Family<NotifierProvider<TagDelay>, QString> delayOf{
        "delayOf", Lifetime::autoDispose(10s), [](QString tag) { return std::make_unique<TagDelay>(std::move(tag)); }};
    ProviderContainer container({}, clock);
    auto proxy = container.listen(delayOf("proxy-de-1"), [](int) {});
    auto other = container.listen(delayOf("proxy-nl-2"), [](int) {});
    container.notifier(delayOf("proxy-de-1")).measured(120);
    ASSERT_EQ(delayOf.memberCount(), 2u);

    proxy.cancel();
    clock.advance(10s);

    EXPECT_EQ(delayOf.memberCount(), 1u) << "the one still listened to stays";
    EXPECT_EQ(container.read(delayOf("proxy-de-1")), -1) << "a new member, built afresh";
    // The read above made the member again without a listener. Its own 10s pass here, and the
    // count falls back to the one member still listened to.
    clock.advance(10s);
    EXPECT_EQ(delayOf.memberCount(), 1u);
}

// A member held by two containers, or named by an override, stays until none holds it.
TEST(Family, aMemberStaysWhileAnyContainerOrOverrideHoldsIt) {
    testsupport::FakeClock clock;
    const Family<Provider<int>, int> doubled{"doubled", Lifetime::autoDispose(), [](Ref&, int n) { return 2 * n; }};
    ProviderContainer first({}, clock);
    {
        ProviderContainer second({}, clock);
        EXPECT_EQ(first.read(doubled(1)), 2);
        EXPECT_EQ(second.read(doubled(1)), 2);
        // A read leaves no listener behind, and the lifetime has no delay, so an advance of 0ms is
        // enough for both containers to let go of the member.
        clock.advance(0ms);
        EXPECT_EQ(doubled.memberCount(), 0u);

        auto held = second.listen(doubled(2), [](int) {});
        EXPECT_EQ(first.read(doubled(2)), 4);
        clock.advance(0ms);
        EXPECT_EQ(doubled.memberCount(), 1u) << "the second container still listens";
    }
    // No clock advance is needed here: at the end of the block held is destroyed first, then
    // second, and the member goes with them.
    EXPECT_EQ(doubled.memberCount(), 0u);

    const auto& overridden = doubled(3);
    ProviderContainer third({overrideWithValue(overridden, 7)}, clock);
    // The override answers instead of the family's build, which would give 2 * 3 = 6.
    EXPECT_EQ(third.read(doubled(3)), 7);
    clock.advance(0ms);
    // Comparing addresses shows that the override kept this very descriptor. Had it been freed,
    // the reference would dangle and doubled(3) would have to make another.
    EXPECT_EQ(&doubled(3), &overridden);
}

namespace {

// Follows members of a family for as long as its build lasts, as a periodic updater does with the profiles it
// updates.
class Follower : public Notifier<int> {
public:
    int build(Ref&) override { return 0; }
    // Listens through ref(), so the listening belongs to the current build and the caller gets no
    // subscription to keep.
    void follow(const Provider<int>& member) {
        ref().listen(member, [this](int value) { setState(value); });
    }
};

// At namespace scope because the build of progress captures nothing. Its state still belongs to
// the container that reads it.
const NotifierProvider<Follower> followerProvider{"follower", Lifetime::keepAlive()};

} // namespace

// The container goes: a member that depends on its follower is disposed (and freed) first; the follower's listening
// on it then ends without touching the freed member.
TEST(Family, aListeningThatOutlivesTheMemberItFollowsEndsSafely) {
    testsupport::FakeClock clock;
    // The two providers point at each other: progress(7) watches the follower, and the follower
    // later listens to progress(7). The first read gives 0 + 7 = 7.
    const Family<Provider<int>, int> progress{"progress", Lifetime::autoDispose(60s),
                                              [](Ref& ref, int id) { return ref.watch(followerProvider) + id; }};
    {
        ProviderContainer container({}, clock);
        EXPECT_EQ(container.read(progress(7)), 7);
        container.notifier(followerProvider).follow(progress(7));
        clock.advance(60s);
        ASSERT_EQ(progress.memberCount(), 1u) << "the follower's listening keeps it";
    }
    EXPECT_EQ(progress.memberCount(), 0u);
}
