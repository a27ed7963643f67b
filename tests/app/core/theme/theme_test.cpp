/*
 * Follows the theme choice from its stored name to the colours and fonts built from it, and checks
 * the haptic setting along the way. The preference tests drive themePreferencesProvider over a
 * FlakyStore, including a store that refuses to write. The AppTheme tests build ThemeData
 * directly, without a store. The last test swaps the haptic device for a counter, so that calls to
 * the service can be seen from outside.
 */
#include "../preferences/preferences_test_support.h"
#include "core/haptic/haptic_service.h"
#include "core/preferences/store_write_error.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_preferences.h"
#include "gen/translations.h"
#include "task_probe.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using preftest::FlakyStore;

// With nothing stored the mode is system. A change must reach both the provider and the store,
// where it is kept as the mode's name.
TEST(ThemePreferencesTest, absentIsSystemAndAChangeIsStoredByName) {
    auto store = std::make_shared<FlakyStore>();
    auto container = preftest::containerWith(store);
    EXPECT_EQ(container->read(themePreferencesProvider), AppThemeMode::system);

    const auto changed = testsupport::probe(container->notifier(themePreferencesProvider).changeThemeMode(AppThemeMode::black));
    ASSERT_TRUE(changed->done);
    EXPECT_FALSE(changed->exception);
    EXPECT_EQ(container->read(themePreferencesProvider), AppThemeMode::black);
    EXPECT_EQ(store->getAs<QString>(QStringLiteral("theme_mode")), QStringLiteral("black"));

    const ThemeData dark = AppTheme{AppThemeMode::black, QStringLiteral("Noto Sans")}.darkTheme();
    // Black mode replaces the dark background with pure black. fromRgba() reads the alpha from the
    // top byte, so 0xFF000000 is opaque black, not transparent.
    EXPECT_EQ(dark.scaffoldBackground, QColor::fromRgba(0xFF000000));
    EXPECT_EQ(dark.palette.color(QPalette::Window), QColor::fromRgba(0xFF000000));
}

// The new mode is shown before the write is known to have worked. When the store refuses, the old
// mode returns and the error still reaches whoever awaits the change.
TEST(ThemePreferencesTest, aRefusedWriteBringsThePreviousModeBackAndReachesTheCaller) {
    auto store = std::make_shared<FlakyStore>(QMap<QString, StoredValue>{{QStringLiteral("theme_mode"), QStringLiteral("dark")}});
    auto container = preftest::containerWith(store);
    ASSERT_EQ(container->read(themePreferencesProvider), AppThemeMode::dark);
    // Declared before the subscription, whose callback holds a reference to it, so the list is
    // still there when the subscription ends.
    QList<AppThemeMode> seen;
    auto listening = container->listen(themePreferencesProvider, [&](const AppThemeMode& mode) { seen << mode; });

    store->refuse = true;
    const auto changed = testsupport::probe(container->notifier(themePreferencesProvider).changeThemeMode(AppThemeMode::light));
    ASSERT_TRUE(changed->done);
    EXPECT_THROW(std::rethrow_exception(changed->exception), StoreWriteError);
    EXPECT_EQ(container->read(themePreferencesProvider), AppThemeMode::dark);
    // Holds changes alone: the dark mode read at the start is not in it. Light comes from the
    // attempted change and dark from the rollback.
    EXPECT_EQ(seen, (QList<AppThemeMode>{AppThemeMode::light, AppThemeMode::dark}));
    EXPECT_EQ(store->getAs<QString>(QStringLiteral("theme_mode")), QStringLiteral("dark"));
}

TEST(ThemePreferencesTest, storedNamesReadAsTheirModesAndAnUnknownOneAsSystem) {
    const struct {
        // Not plain text, so that one row can hold a number: a value of the wrong type must also
        // read as system. Names are matched with their case, so "Dark" is unknown.
        StoredValue stored;
        AppThemeMode mode;
    } cases[] = {
        {QStringLiteral("system"), AppThemeMode::system}, {QStringLiteral("light"), AppThemeMode::light},
        {QStringLiteral("dark"), AppThemeMode::dark},     {QStringLiteral("black"), AppThemeMode::black},
        {QStringLiteral("sepia"), AppThemeMode::system},  {QStringLiteral("Dark"), AppThemeMode::system},
        {qint64(2), AppThemeMode::system},
    };
    for (const auto& c : cases) {
        auto container = preftest::containerWith(
            std::make_shared<FlakyStore>(QMap<QString, StoredValue>{{QStringLiteral("theme_mode"), c.stored}}));
        EXPECT_EQ(container->read(themePreferencesProvider), c.mode);
    }
}

// The toolkit has no black mode, so black maps to its dark one; the difference lies in the colours
// that AppTheme builds.
TEST(AppThemeModeTest, mapsToTheToolkitModesAndPresentsItsLabel) {
    const Translations texts;
    const struct {
        AppThemeMode mode;
        ToolkitThemeMode toolkit;
        const char* label;
    } cases[] = {
        {AppThemeMode::system, ToolkitThemeMode::system, "System default"},
        {AppThemeMode::light, ToolkitThemeMode::light, "Light mode"},
        {AppThemeMode::dark, ToolkitThemeMode::dark, "Dark mode"},
        {AppThemeMode::black, ToolkitThemeMode::dark, "Black mode"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toolkitThemeMode(c.mode), c.toolkit);
        EXPECT_EQ(present(c.mode, texts), QString::fromUtf8(c.label));
    }
}

TEST(AppThemeTest, bothThemesComeFromTheSeedWithTheirFontAndTheButtonColours) {
    // The font goes by language code: "fa" gets the Arabic face, while "ps" gets Noto Sans. The
    // mode given here does not limit which theme can be built, as both are taken from this one
    // object.
    const AppTheme theme{AppThemeMode::dark, AppTheme::fontFamilyFor(QStringLiteral("fa"))};
    const ThemeData light = theme.lightTheme();
    const ThemeData dark = theme.darkTheme();
    EXPECT_EQ(light.fontFamily, "Noto Sans Arabic");
    EXPECT_EQ(AppTheme::fontFamilyFor(QStringLiteral("ps")), "Noto Sans");
    // Installed with the app's packages, so Qt never silently picks another face.
    for (const char* language : {"fa", "en"})
        EXPECT_TRUE(QFontDatabase::hasFamily(AppTheme::fontFamilyFor(QString::fromLatin1(language)))) << language;
    EXPECT_EQ(light.scheme.brightness, Brightness::light);
    EXPECT_EQ(dark.scheme.brightness, Brightness::dark);
    // Tonal roles: the primary sits at tone 40 in light and 80 in dark; the dark background is the surface.
    EXPECT_NEAR(toneOf(light.scheme.primary), 40.0, 1.0);
    // Tones run from 0 for black to 100 for white. The tolerance of 1 leaves room for rounding to
    // 8-bit colours.
    EXPECT_NEAR(toneOf(dark.scheme.primary), 80.0, 1.0);
    EXPECT_NEAR(toneOf(light.scheme.surface), 98.0, 1.0);
    // Holds for the dark mode chosen above; in black mode the background is pure black instead.
    EXPECT_EQ(dark.scaffoldBackground, dark.scheme.surface);
    // The primary keeps the seed's blue: blue well above red and green.
    EXPECT_GT(light.scheme.primary.blue(), light.scheme.primary.red() + 40);
    // Widgets that know nothing of the scheme get the primary colour through this palette role.
    EXPECT_EQ(light.palette.color(QPalette::Highlight), light.scheme.primary);
    EXPECT_EQ(light.connectionButton.idleColor, QColor::fromRgba(0xFF4A4D8B));
    EXPECT_EQ(dark.connectionButton.connectedColor, QColor::fromRgba(0xFF44A334));
    EXPECT_TRUE(light.useMaterial3);

    // A scheme the desktop offers replaces the seed's.
    ColorScheme offered = ColorScheme::fromSeed(0xFF00A000, Brightness::light);
    // The offered scheme comes from a green seed, so it cannot match by chance the blue one that
    // the app builds for itself.
    EXPECT_EQ(theme.lightTheme(offered).scheme, offered);
}

TEST(ConnectionButtonThemeTest, lerpGoesFromThisThemeToTheOther) {
    const ConnectionButtonTheme self;
    const ConnectionButtonTheme other{QColor::fromRgba(0xFF000000), QColor::fromRgba(0xFFFFFFFF)};
    EXPECT_EQ(self.lerp(other, 0.0), self);
    EXPECT_EQ(self.lerp(other, 1.0), other);
    // With no other theme to move towards, the result is this theme, whatever the position.
    EXPECT_EQ(self.lerp(std::nullopt, 0.5), self);
    const ConnectionButtonTheme half = self.lerp(other, 0.5);
    // The connected colour starts with a red of 0x44, 68 / 255 = 0.267, and moves towards white at
    // 1.0, so halfway is (0.267 + 1.0) / 2 = 0.633.
    EXPECT_NEAR(half.connectedColor.redF(), (0x44 / 255.0 + 1.0) / 2, 0.01);
}

// Stands in for the device and counts the calls without regard to their strength.
class CountingFeedback final : public HapticFeedback {
public:
    int impacts = 0;
    QCoro::Task<void> impact(HapticImpact) override {
        ++impacts;
        // Makes the function a coroutine, which is how it can return a Task without building one
        // by hand.
        co_return;
    }
};

TEST(HapticServiceTest, impactsReachTheDeviceOnlyWhileFeedbackIsOn) {
    for (const bool on : {true, false}) {
        // Shared with the container, so the count can still be read here after the calls.
        auto feedback = std::make_shared<CountingFeedback>();
        // Built anew for each setting. The store is given as data already loaded, so the service
        // does not have to wait for it, and the counter takes the device's place.
        platform::ProviderContainer container(std::vector{
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(
                                            std::make_shared<MemoryKeyValueStore>(QMap<QString, StoredValue>{
                                                {QStringLiteral("haptic_feedback"), on}}))),
            platform::overrideWithValue(hapticFeedbackProvider, std::shared_ptr<HapticFeedback>(feedback))});
        auto& haptics = container.notifier(hapticServiceProvider);
        testsupport::probe(haptics.lightImpact());
        testsupport::probe(haptics.mediumImpact());
        testsupport::probe(haptics.heavyImpact());
        // One call of each strength makes three when the setting is on; when it is off, none may
        // get through.
        EXPECT_EQ(feedback->impacts, on ? 3 : 0);
    }
}

} // namespace
