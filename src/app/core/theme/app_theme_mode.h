#pragma once

#include "core/preferences/preference_enums.h"

class Translations;

// The chosen look; black is the dark theme with a pure black background. Stored by name under "theme_mode".
enum class AppThemeMode { system, light, dark, black };

template <> struct EnumNames<AppThemeMode> { static constexpr std::array names{"system", "light", "dark", "black"}; };

// What the windowing layer is asked for: follow the desktop, or a fixed brightness.
enum class ToolkitThemeMode { system, light, dark };

// system follows the desktop, light is light, dark and black are dark.
ToolkitThemeMode toolkitThemeMode(AppThemeMode mode);

// The label of the choice in the general settings.
QString present(AppThemeMode mode, const Translations& translations);

// "AppThemeMode.<value>"
QString toString(AppThemeMode mode);
