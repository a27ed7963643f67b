#include "features/settings/pages/general_page.h"

#include "core/localization/app_locale_names.h"
#include "core/localization/locale_preferences.h"
#include "core/preferences/preferences.h"
#include "core/theme/theme_preferences.h"
#include "features/settings/widget/preference_rows.h"
#include "features/settings/widget/settings_glyphs.h"
#include "gen/translations.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString presentTheme(AppThemeMode mode, const Translations& t) {
    const auto& modes = t.pages().settings().general().themeModes();
    switch (mode) {
    case AppThemeMode::system:
        return modes.system();
    case AppThemeMode::light:
        return modes.light();
    case AppThemeMode::dark:
        return modes.dark();
    case AppThemeMode::black:
        return modes.black();
    }
    return modes.system();
}

QString presentClosing(ActionsAtClosing action, const Translations& t) {
    switch (action) {
    case ActionsAtClosing::ask:
        return t.dialogs().windowClosing().askEachTime();
    case ActionsAtClosing::hide:
        return t.common().hide();
    case ActionsAtClosing::exit:
        return t.common().exit();
    }
    return t.dialogs().windowClosing().askEachTime();
}

QCoro::Task<void> pickLocale(platform::ProviderContainer& container, QString title) {
    QList<AppLocale> locales(AppLocale::values().begin(), AppLocale::values().end());
    PreferencePickerDialogArgs args{.title = std::move(title)};
    const AppLocale current = container.read(localePreferencesProvider);
    for (const AppLocale& locale : locales) {
        args.labels << localeName(locale);
        args.flags << flagCountryCode(locale).toLower();
    }
    args.selected = int(locales.indexOf(current));
    auto asking = preference_rows::askPick(container, std::move(args));
    const auto index = co_await asking;
    if (!index || *index < 0 || *index >= locales.size())
        co_return;
    try {
        auto changing = container.notifier(localePreferencesProvider).changeLocale(locales[*index]);
        co_await changing;
    } catch (...) {
        // Logged by the preferences; the previous language stays.
    }
}

QCoro::Task<void> pickTheme(platform::ProviderContainer& container, std::shared_ptr<const Translations> t) {
    const QList<AppThemeMode> modes{AppThemeMode::system, AppThemeMode::light, AppThemeMode::dark, AppThemeMode::black};
    PreferencePickerDialogArgs args{.title = t->pages().settings().general().themeMode()};
    for (AppThemeMode mode : modes)
        args.labels << presentTheme(mode, *t);
    args.selected = int(modes.indexOf(container.read(themePreferencesProvider)));
    auto asking = preference_rows::askPick(container, std::move(args));
    const auto index = co_await asking;
    if (!index || *index < 0 || *index >= modes.size())
        co_return;
    try {
        auto changing = container.notifier(themePreferencesProvider).changeThemeMode(modes[*index]);
        co_await changing;
    } catch (...) {
        // Logged by the preferences; the previous mode stays.
    }
}

} // namespace

GeneralPage::GeneralPage(platform::ProviderContainer& container, QWidget* parent)
    : OptionPage(container, u"generalPage"_s, parent) {
    const auto t = texts();
    const auto& general = t->pages().settings().general();
    setTitle(general.title());

    auto* language = new PreferenceRow(Glyph::translate, general.locale_(), content());
    language->setObjectName(u"locale"_s);
    language->keep(container.listen(
        localePreferencesProvider, [language](const AppLocale& locale) { language->setSubtitle(localeName(locale)); },
        {.fireImmediately = true}));
    connect(language, &PreferenceRow::activated, this,
            [&container, title = general.locale_()] { platform::startDetached(pickLocale(container, title)); });
    column()->addWidget(language);

    auto* theme = new PreferenceRow(Glyph::palette, general.themeMode(), content());
    theme->setObjectName(u"themeMode"_s);
    theme->keep(container.listen(
        themePreferencesProvider, [theme, t](AppThemeMode mode) { theme->setSubtitle(presentTheme(mode, *t)); },
        {.fireImmediately = true}));
    connect(theme, &PreferenceRow::activated, this, [&container, t] { platform::startDetached(pickTheme(container, t)); });
    column()->addWidget(theme);

    column()->addWidget(choicePreferenceRow<ActionsAtClosing, QString>(
        container, Preferences::actionAtClose,
        {.title = general.actionAtClosing(), .glyph = Glyph::exitToApp,
         .choices = {ActionsAtClosing::ask, ActionsAtClosing::hide, ActionsAtClosing::exit},
         .presenter = [t](const ActionsAtClosing& action) { return presentClosing(action, *t); }},
        content()));
    column()->addWidget(switchPreferenceRow(container, Preferences::silentStart, Glyph::visibilityOff,
                                            general.silentStart(), content()));
}
