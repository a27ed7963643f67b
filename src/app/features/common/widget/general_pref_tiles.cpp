/*
 * Builds the settings rows for language, theme mode, closing action and analytics on top of
 * PrefTile. Data runs in a circle: a click starts a detached coroutine that writes through a
 * notifier, and the tile's own subscription to the matching provider then updates what the row
 * shows. The click handlers therefore never touch the labels or the switch themselves. The tiles
 * and their coroutines hold the container by reference, so it must outlive both.
 */
#include "features/common/widget/general_pref_tiles.h"

#include "async/detached.h"
#include "core/analytics/analytics_controller.h"
#include "core/localization/app_locale_names.h"
#include "core/localization/locale_preferences.h"
#include "core/localization/translations_provider.h"
#include "core/preferences/preferences.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/app_theme_mode.h"
#include "core/theme/theme_preferences.h"
#include "core/theme/widget/material_controls.h"
#include "features/proxy/widget/ip_country_flag.h"
#include "gen/translations.h"

#include <QCheckBox>
#include <QPointer>

namespace {

// Takes the callback by value and knows nothing of the tile, so the choice is still stored and
// reported if the tile goes away while the picker is open.
QCoro::Task<void> pickLocale(platform::ProviderContainer& container, std::function<void(AppLocale)> onChanged) {
    const auto texts = dialog_support::textsOf(container);
    const AppLocale current = container.read(localePreferencesProvider);
    auto picking = container.notifier(dialogNotifierProvider)
                       .showSettingPicker<AppLocale>(
                           texts->pages().settings().general().locale_(), localeOrder(), current,
                           [](const AppLocale& locale) { return localeName(locale); },
                           [&container] {
                               // Reset stores English directly from inside the picker; onChanged
                               // is not called on this path.
                               platform::startDetached(
                                   container.notifier(localePreferencesProvider).changeLocale(AppLocale::en));
                           },
                           [](const AppLocale& locale) { return flagCountryCode(locale); });
    const auto chosen = co_await picking;
    // No choice leaves the stored language alone, and onChanged does not run.
    if (!chosen)
        co_return;
    auto changing = container.notifier(localePreferencesProvider).changeLocale(*chosen);
    co_await changing;
    // Runs after the change has been awaited, so the callback finds the new language already
    // applied. The callback is optional, and calling an empty std::function would throw.
    if (onChanged)
        onChanged(*chosen);
}

QCoro::Task<void> pickThemeMode(platform::ProviderContainer& container) {
    // The label function below captures these texts by value, so they stay available for as long
    // as the picker can ask for labels.
    const auto texts = dialog_support::textsOf(container);
    const QList<AppThemeMode> modes{AppThemeMode::system, AppThemeMode::light, AppThemeMode::dark,
                                    AppThemeMode::black};
    auto picking = container.notifier(dialogNotifierProvider)
                       .showSettingPicker<AppThemeMode>(
                           texts->pages().settings().general().themeMode(), modes,
                           container.read(themePreferencesProvider),
                           [texts](const AppThemeMode& mode) { return present(mode, *texts); },
                           [&container] {
                               // Reset goes straight to the notifier, as in pickLocale, and does
                               // not pass through the code after the await.
                               platform::startDetached(
                                   container.notifier(themePreferencesProvider).changeThemeMode(AppThemeMode::system));
                           });
    const auto chosen = co_await picking;
    if (!chosen)
        co_return;
    auto changing = container.notifier(themePreferencesProvider).changeThemeMode(*chosen);
    co_await changing;
}

// The dialog opens on the action stored at the time of the click. Only an answer is written back;
// the tile's subtitle then follows from its subscription to the same preference.
QCoro::Task<void> pickClosingAction(platform::ProviderContainer& container) {
    auto asking = container.notifier(dialogNotifierProvider).showActionAtClosing(container.read(Preferences::actionAtClose));
    const auto chosen = co_await asking;
    if (!chosen)
        co_return;
    auto storing = container.notifier(Preferences::actionAtClose).update(*chosen);
    co_await storing;
}

Glyph themeGlyph(AppThemeMode mode) {
    switch (mode) {
    case AppThemeMode::light:
        return Glyph::lightMode;
    case AppThemeMode::dark:
        return Glyph::darkMode;
    case AppThemeMode::black:
        return Glyph::contrast;
    case AppThemeMode::system:
        // The system mode leaves the switch and gets the general brightness glyph, the same one
        // the theme tile is constructed with.
        break;
    }
    return Glyph::brightness;
}

} // namespace

// For values in the order de, en, fa, fr the result is en, fa, de, fr.
const QList<AppLocale>& localeOrder() {
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const QList<AppLocale> order = [] {
        QList<AppLocale> locales{AppLocale::en, AppLocale::fa};
        for (const AppLocale locale : AppLocale::values())
            if (locale != AppLocale::en && locale != AppLocale::fa)
                locales << locale;
        return locales;
    }();
    return order;
}

// The title passed to the base is a starting value; the second subscription below replaces it
// whenever the texts change.
LocalePrefTile::LocalePrefTile(platform::ProviderContainer& container, std::function<void(AppLocale)> onChanged,
                               QWidget* parent)
    : PrefTile(Glyph::translate, dialog_support::textsOf(container)->pages().settings().general().locale_(), parent) {
    setObjectName(QStringLiteral("localeTile"));
    // The flag view of home and the proxies: painted when shown, so a theme change needs nothing of it.
    auto* flag = new IPCountryFlag(QString(), 40, 8);
    flag->setObjectName(QStringLiteral("flag"));
    flag->setFixedSize(40, 40);
    // Clicks on the flag must reach the row beneath it, which is the actual button.
    flag->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Must come before the first subscription: adding the flag to the row makes it a child of the
    // tile, and showing a widget that has no parent would open it as a window of its own.
    setTrailing(flag);
    // Fires once during construction, which fills in the subtitle and flag that the base leaves
    // empty. The subscription is kept in the tile because its callback uses the tile and the flag.
    subscriptions_.push_back(container.listen(
        localePreferencesProvider,
        [this, flag](const AppLocale& locale) {
            setSubtitle(localeName(locale));
            const QString code = flagCountryCode(locale);
            // A language without a country shows no flag.
            flag->setVisible(!code.isEmpty());
            flag->setCountry(code);
        },
        {.fireImmediately = true}));
    // The chosen language's texts load after the choice is stored, so the title follows the text tree.
    subscriptions_.push_back(container.listen(
        translationsProvider,
        [this, &container](const auto&...) {
            setTitle(dialog_support::textsOf(container)->pages().settings().general().locale_());
        },
        {.fireImmediately = true}));
    // The handler captures the container and the callback but not the tile, as the coroutine it
    // starts may outlast the tile.
    connect(this, &QAbstractButton::clicked, this, [&container, onChanged] {
        platform::startDetached(pickLocale(container, onChanged));
    });
}

ThemeModePrefTile::ThemeModePrefTile(platform::ProviderContainer& container, QWidget* parent)
    : PrefTile(Glyph::brightness, dialog_support::textsOf(container)->pages().settings().general().themeMode(),
               parent) {
    setObjectName(QStringLiteral("themeModeTile"));
    // Glyph and subtitle both derive from the mode and change together. The immediate first call
    // replaces the constructor's brightness glyph if another mode is stored.
    subscriptions_.push_back(container.listen(
        themePreferencesProvider,
        [this, &container](const AppThemeMode& mode) {
            setGlyph(themeGlyph(mode));
            setSubtitle(present(mode, *dialog_support::textsOf(container)));
        },
        {.fireImmediately = true}));
    connect(this, &QAbstractButton::clicked, this, [&container] { platform::startDetached(pickThemeMode(container)); });
}

ClosingPrefTile::ClosingPrefTile(platform::ProviderContainer& container, QWidget* parent)
    : PrefTile(Glyph::logout, dialog_support::textsOf(container)->pages().settings().general().actionAtClosing(),
               parent) {
    setObjectName(QStringLiteral("closingTile"));
    // Listens to the preference that pickClosingAction writes, so a change made elsewhere shows up
    // here as well.
    subscriptions_.push_back(container.listen(
        Preferences::actionAtClose,
        [this, &container](const ActionsAtClosing& action) {
            setSubtitle(present(action, *dialog_support::textsOf(container)));
        },
        {.fireImmediately = true}));
    connect(this, &QAbstractButton::clicked, this,
            [&container] { platform::startDetached(pickClosingAction(container)); });
}

EnableAnalyticsPrefTile::EnableAnalyticsPrefTile(platform::ProviderContainer& container, QWidget* parent)
    : PrefTile(Glyph::analytics, dialog_support::textsOf(container)->pages().settings().general().enableAnalytics(),
               parent) {
    setObjectName(QStringLiteral("analyticsTile"));
    // Title and subtitle are both fixed texts here, so this tile follows the translations and not
    // a setting's value.
    subscriptions_.push_back(container.listen(
        translationsProvider,
        [this, &container](const auto&...) {
            const auto texts = dialog_support::textsOf(container);
            setTitle(texts->pages().settings().general().enableAnalytics());
            setSubtitle(texts->pages().settings().general().enableAnalyticsMsg());
        },
        {.fireImmediately = true}));
    auto* toggle = material::switchToggle();
    toggle->setObjectName(QStringLiteral("switch"));
    // The row is the control: the switch only shows the controller's value.
    toggle->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Keeps the switch out of the tab order; keyboard focus goes to the row, which handles the
    // keys.
    toggle->setFocusPolicy(Qt::NoFocus);
    setTrailing(toggle);
    subscriptions_.push_back(container.listen(
        analyticsControllerProvider,
        [toggle](const platform::AsyncValue<bool>& enabled) {
            // While the controller has no value to give, the switch keeps the position it had.
            if (const bool* on = enabled.valueOrNull())
                toggle->setChecked(*on);
        },
        {.fireImmediately = true}));
    // The value is read at the moment of the click and not taken from the switch, which may lag
    // behind the controller.
    connect(this, &QAbstractButton::clicked, this, [&container] {
        const auto value = container.read(analyticsControllerProvider);
        const bool* on = value.valueOrNull();
        auto& controller = container.notifier(analyticsControllerProvider);
        // Only a known true value disables. With no value yet the pointer is null and the click
        // enables.
        platform::startDetached(on && *on ? controller.disableAnalytics() : controller.enableAnalytics());
    });
}
