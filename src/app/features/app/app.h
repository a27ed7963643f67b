#pragma once

#include "async/subscription.h"
#include "core/localization/app_locale.h"
#include "core/theme/app_theme.h"
#include "state/providers.h"

#include <QPalette>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>
#include <vector>

class SplashState;

// The root view: follows the chosen theme mode and language for the whole application (Fusion style, the palette
// of the theme, its font family, the language's locale and direction), animating theme changes over 200 ms. Its
// content area is where the routes are shown; once it has been shown the splash is removed.
class App final : public QWidget {
public:
    static constexpr int themeAnimationMs = 200;

    App(platform::ProviderContainer& container, SplashState& splash, QWidget* parent = nullptr);

    const AppTheme& theme() const { return theme_; }
    // The theme in force for the current mode and the desktop's brightness.
    const ThemeData& activeTheme() const { return active_; }

    // Off in tests: theme changes apply at once.
    static void setAnimationsEnabled(bool enabled);

protected:
    bool event(QEvent* event) override;

private:
    void applyTheme();
    void applyLocale(AppLocale locale);

    platform::ProviderContainer& container_;
    QPointer<SplashState> splash_;
    AppTheme theme_;
    ThemeData active_;
    std::optional<QPalette> shownPalette_;
    QVariantAnimation themeAnimation_;
    std::vector<platform::Subscription> subscriptions_;
    bool shown_ = false;
};
