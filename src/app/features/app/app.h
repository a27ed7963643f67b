#pragma once

#include "async/clock.h"
#include "async/subscription.h"
#include "core/localization/app_locale.h"
#include "core/router/adaptive_layout/breakpoint.h"
#include "core/theme/app_theme.h"
#include "features/app/app_lifecycle.h"
#include "state/providers.h"
#include "widgets/router_view.h"

#include <QPalette>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class LowBatteryWatch;
class MyAdaptiveLayout;
class SplashState;
class Translations;

// The root view. It follows the chosen theme mode and language for the whole application (Fusion style, the
// palette of the theme, its font family, the language's locale and direction), animating theme changes over
// 200 ms; shows the router's pages in the tab-shell frame; removes the splash after the first frame of the real
// route table; reports the window's width class; keeps the run's background services alive; runs the two
// start-of-run checks; follows the application's lifecycle (initialising the core service again on every return
// to the foreground) and decides whether the ambient animations may run.
class App final : public QWidget {
public:
    static constexpr int themeAnimationMs = 200;

    // pages builds the page of a route; by default the application's own pages.
    App(platform::ProviderContainer& container, SplashState& splash, platform::PageFactory pages = {},
        QWidget* parent = nullptr);
    ~App() override;

    const AppTheme& theme() const { return theme_; }
    // The theme in force for the current mode and the desktop's brightness.
    const ThemeData& activeTheme() const { return active_; }
    MyAdaptiveLayout* shell() const { return shell_; }
    std::optional<AppLifecycleState> lifecycleState() const { return lifecycle_.current(); }
    bool ambientMotionAllowed() const { return ambientMotion_; }
    // How often the core service was initialised again on resume.
    int resumeCount() const { return resumes_; }

    // Off in tests: theme changes apply at once.
    static void setAnimationsEnabled(bool enabled);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTheme();
    void applyLocale(AppLocale locale);
    void reportBreakpoint();
    void firstShown();
    void updateLifecycle();
    void updateAmbientMotion();
    void onResume();

    platform::ProviderContainer& container_;
    QPointer<SplashState> splash_;
    AppTheme theme_;
    ThemeData active_;
    std::optional<QPalette> shownPalette_;
    QVariantAnimation themeAnimation_;
    MyAdaptiveLayout* shell_ = nullptr;
    // The texts the pages were built with.
    std::shared_ptr<const Translations> builtTexts_;
    std::vector<platform::Subscription> subscriptions_;
    std::unique_ptr<platform::TimerHandle> updateCheck_;
    std::optional<Breakpoints> reported_;
    LifecycleListener lifecycle_;
    QPointer<QWidget> window_;
    LowBatteryWatch* lowBattery_ = nullptr;
    bool ambientMotion_ = false;
    bool shown_ = false;
    int resumes_ = 0;
};
