/*
 * Maps the four stored theme choices to the three the windowing layer knows, to their translated
 * labels and to a qualified name.
 */
#include "core/theme/app_theme_mode.h"

#include "gen/translations.h"

ToolkitThemeMode toolkitThemeMode(AppThemeMode mode) {
    switch (mode) {
    case AppThemeMode::system:
        return ToolkitThemeMode::system;
    case AppThemeMode::light:
        return ToolkitThemeMode::light;
    case AppThemeMode::dark:
    case AppThemeMode::black:
        return ToolkitThemeMode::dark;
    }
    // Reached only by a value that is none of the enumerators, such as a bad cast. The switch has
    // no default, so a compiler can point out a mode added without a case.
    return ToolkitThemeMode::system;
}

QString present(AppThemeMode mode, const Translations& translations) {
    const auto& labels = translations.pages().settings().general().themeModes();
    switch (mode) {
    case AppThemeMode::system:
        return labels.system();
    case AppThemeMode::light:
        return labels.light();
    case AppThemeMode::dark:
        return labels.dark();
    case AppThemeMode::black:
        return labels.black();
    }
    return {};
}

QString toString(AppThemeMode mode) {
    return u"AppThemeMode." % enumName(mode);
}
