/*
 * Checks how widgets follow the ambient motion state, with fake time instead of real waiting. The
 * fixture puts one Ambient and an in-memory preference store into a provider container, and the
 * widgets under test read both from there. Tests switch motion or a preference, advance the clock,
 * then look at the widget and at the shared ticker, whose interval is empty once nothing
 * subscribes.
 */
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/preferences.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/widget/ambient/ambient_loop.h"
#include "core/widget/ambient/skeleton.h"
#include "fake_clock.h"
#include "task_probe.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class AmbientViews : public ::testing::Test {
protected:
    AmbientViews() {
        // The stopwatch counts microseconds from the fixture's creation, so the millisecond
        // difference is multiplied by 1000.
        const qint64 startMs = clock.now().toMSecsSinceEpoch();
        ambient = std::make_shared<Ambient>(
            clock, [this, startMs] { return (clock.now().toMSecsSinceEpoch() - startMs) * 1000; },
            [] { return std::optional<std::chrono::microseconds>(); });
        container = std::make_unique<platform::ProviderContainer>(std::vector{
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(
                                            std::make_shared<MemoryKeyValueStore>())),
            platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
            platform::overrideWithValue(ambientProvider, ambient)});
    }

    // Declared first so that it is destroyed last: the ambient object and the container both refer
    // to it.
    testsupport::FakeClock clock;
    std::shared_ptr<Ambient> ambient;
    std::unique_ptr<platform::ProviderContainer> container;
};

TEST_F(AmbientViews, aLoopMovesOnlyWhileMotionIsOnAndAnimationsAreNotReduced) {
    QWidget host;
    ShimmerSkeleton shimmer(*container, 80, 16, &host);
    EXPECT_FALSE(shimmer.moving());
    EXPECT_EQ(ambient->ticker.interval(), std::nullopt);

    ambient->motion.allowAmbientMotion(true);
    EXPECT_TRUE(shimmer.moving());
    EXPECT_EQ(ambient->ticker.interval(), 50ms);

    testsupport::probe(container->notifier(Preferences::reduceAnimations).update(true));
    EXPECT_FALSE(shimmer.moving()) << "reduced animations win over ambient motion";
    EXPECT_TRUE(ambient->motion.ambientMotion().value());
    EXPECT_EQ(ambient->ticker.interval(), std::nullopt) << "a still loop holds no subscription";

    // No fake time has passed since motion was allowed, so 10 s from here reaches the end of the
    // wake window.
    testsupport::probe(container->notifier(Preferences::reduceAnimations).update(false));
    EXPECT_TRUE(shimmer.moving());
    clock.advance(10s);
    EXPECT_FALSE(shimmer.moving()) << "the wake window ended";
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(AmbientViews, theLoopsPhaseIsTheClocksTimeWithinThePeriod) {
    QWidget host;
    AmbientLoop loop(*container, 800ms, &host);
    // Time passes before motion is allowed, yet it counts: 1000 ms modulo 800 ms is 200 ms, a
    // phase of 0.25. After 300 ms more, 500 / 800 gives 0.625.
    clock.advance(1'000ms);
    ambient->motion.allowAmbientMotion(true);
    EXPECT_NEAR(loop.phase(), 0.25, 1e-9) << "the first frame already has its phase";
    clock.advance(300ms);
    EXPECT_NEAR(loop.phase(), 0.625, 1e-9);
    ambient->motion.seeWindow(true);
    EXPECT_FALSE(loop.moving()) << "an unseen app moves nothing";
}

TEST_F(AmbientViews, theBuilderSwapsItsChildrenAndDropsTheMovingOne) {
    int built = 0;
    AmbientMotionBuilder builder(
        *container,
        [&](QWidget* parent) {
            ++built;
            return new QLabel(QStringLiteral("moving"), parent);
        },
        [](QWidget* parent) { return new QLabel(QStringLiteral("still"), parent); });
    EXPECT_FALSE(builder.showsMoving());
    ambient->motion.allowAmbientMotion(true);
    EXPECT_TRUE(builder.showsMoving());
    ambient->motion.allowAmbientMotion(false);
    EXPECT_FALSE(builder.showsMoving());
    ambient->motion.allowAmbientMotion(true);
    // Motion was turned on twice, and the moving child was built anew each time rather than kept
    // hidden.
    EXPECT_EQ(built, 2);
}

} // namespace
