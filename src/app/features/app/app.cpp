/*
 * The root widget applies theme and language to the whole application, builds the routed layout
 * inside its wrappers, and connects provider state to the window. The order of construction
 * matters, because listeners that fire at once use what earlier steps have set. Work that needs
 * the real window waits for the first Show event, which event() passes to firstShown(). From then
 * on window events and application state go through updateLifecycle() to the lifecycle and to
 * ambient motion. Several updates are posted with a zero timer to keep them out of layout passes
 * and notifications.
 */
#include "features/app/app.h"

#include "async/detached.h"
#include "core/ambient/ambient.h"
#include "core/localization/locale_preferences.h"
#include "core/localization/toolkit_translations.h"
#include "core/localization/translations_provider.h"
#include "core/notification/app_snack_bar.h"
#include "core/notification/snack_bar_host.h"
#include "core/router/adaptive_layout/my_adaptive_layout.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/router/app_router/helper/active_breakpoint_notifier.h"
#include "core/router/app_router/routing_config_notifier.h"
#include "core/router/deep_linking/my_app_links.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/theme_preferences.h"
#include "core/theme/widget/material_style.h"
#include "core/utils/clock_provider.h"
#include "core/utils/low_battery_watch.h"
#include "core/utils/system_battery_monitor.h"
#include "core/widget/native_splash.h"
#include "features/app/app_pages.h"
#include "features/app/start_of_run_checks.h"
#include "features/connection/widget/connection_wrapper.h"
#include "features/profile/notifier/profiles_update_notifier.h"
#include "features/shortcut/widget/shortcut_wrapper.h"
#include "features/system_tray/system_tray_notifier.h"
#include "features/window/widget/window_wrapper.h"
#include "features/log/data/trace_session_notifier.h"
#include "gen/translations.h"
#include "korvanecore/korvane_core_service_provider.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>

namespace {

bool animationsEnabled = true;

} // namespace

// The flag is shared by the whole process. The router view takes it once, while an App is being
// built, so a later call reaches only the palette fades, which read it each time.
void App::setAnimationsEnabled(bool enabled) {
    animationsEnabled = enabled;
}

App::App(platform::ProviderContainer& container, SplashState& splash, platform::PageFactory pages, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , splash_(&splash)
    , lifecycle_([this] { onResume(); }) {
    setObjectName(QStringLiteral("app"));
    desktopBrightness();
    MaterialStyle::install();

    // The animation yields only a fraction from 0 to 1; applyTheme decides which two palettes it
    // blends.
    themeAnimation_.setDuration(themeAnimationMs);
    themeAnimation_.setEasingCurve(QEasingCurve::Linear);
    themeAnimation_.setStartValue(0.0);
    themeAnimation_.setEndValue(1.0);

    // The stored mode before the first palette: the language's listener applies a theme first, and a default mode
    // there would show a light first frame (the splash reads this palette) that then fades to a stored dark theme.
    theme_.mode = container_.read(themePreferencesProvider);
    subscriptions_.push_back(container_.listen(
        localePreferencesProvider,
        [this](const AppLocale& locale) {
            // The font family depends on the language, so a new locale has to go through
            // applyTheme as well.
            theme_.fontFamily = AppTheme::fontFamilyFor(locale.languageCode());
            applyLocale(locale);
            applyTheme();
        },
        {.fireImmediately = true}));
    // This fires at once too, but starts no fade: the locale listener has already shown the
    // palette of the stored mode, and applyTheme returns when the target is the same.
    subscriptions_.push_back(container_.listen(
        themePreferencesProvider,
        [this](const AppThemeMode& mode) {
            theme_.mode = mode;
            applyTheme();
        },
        {.fireImmediately = true}));

    // The router and its frame. The splash goes after the first frame of the real route table.
    auto& routerNotifier = container_.notifier(appRouterNotifierProvider);
    routerNotifier.onRealTable = [splash = splash_] {
        if (splash)
            splash->remove();
    };
    platform::Router& router = *container_.read(appRouterNotifierProvider);
    // A page factory given by the caller takes the place of the application's own pages; an empty
    // one selects them.
    shell_ = new MyAdaptiveLayout(router, pages ? std::move(pages) : appPages(container_), this);
    shell_->routerView()->setAnimationsEnabled(animationsEnabled);
    // Pages that take their texts only when built are built anew in another language; the others follow it.
    if (const auto texts = container_.read(translationsProvider); const auto* loaded = texts.valueOrNull())
        builtTexts_ = *loaded;
    subscriptions_.push_back(listenForNewTexts(
        container_, [this] { return builtTexts_; },
        [this](std::shared_ptr<const Translations> texts) {
            // If no texts were loaded during construction, the first to arrive are only recorded.
            // Later ones mean that pages were built with other texts, so those that need it are
            // rebuilt.
            const bool first = !builtTexts_;
            builtTexts_ = std::move(texts);
            if (first)
                return;
            // Never inside the provider's notification.
            QTimer::singleShot(0, shell_, [this] { shell_->routerView()->rebuildPages(isRebuiltForNewTexts); });
        }));
    // The application-wide wrappers, from the outside in: window, shortcuts, connection.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new WindowWrapper(
        container_, new ShortcutWrapper(container_, new ConnectionWrapper(container_, shell_)), this));
    // Toasts float over every route; dialogs and sheets are shown window-modal on the root navigator.
    new SnackBarHost(container_, this);
    new DialogHost(container_, appDialogViews(container_), this);

    // The refresh signal's link part: each arriving link becomes the pending link, then the redirect runs again.
    subscriptions_.push_back(listenForAppLinks(container_, [this] { container_.notifier(appRouterNotifierProvider).refresh(); }));
    // The hook captures this, so the destructor has to clear it.
    container_.notifier(routingConfigNotifierProvider).onImportLink = [this](const QString& link) {
        handOffImportLink(container_, link);
    };

    subscriptions_.push_back(container_.listen(
        routingConfigNotifierProvider,
        [this](const RoutingConfig& config) { shell_->setFlags(config.isMobile, config.showProfiles); },
        {.fireImmediately = true}));

    // Kept alive for as long as the root lives, that is for the run.
    subscriptions_.push_back(container_.listen(foregroundProfilesUpdateNotifierProvider, [](const auto&) {}));
    subscriptions_.push_back(container_.listen(traceSessionProvider, [](const auto&) {}));
    subscriptions_.push_back(container_.listen(systemTrayNotifierProvider, [](const auto&) {}));

    // The update check 20 s after the root was built; it goes with the root.
    updateCheck_ = container_.read(clockProvider)->schedule(updateCheckDelay, [this] {
        // Looked up when the timer fires; without a checks object nothing is started.
        if (const auto checks = container_.read(startOfRunChecksProvider))
            platform::startDetached(checks->checkUpdate());
    });
}

App::~App() {
    // The notifier is held by the container and can outlive this widget, so a hook left in place
    // would call into a destroyed root.
    container_.notifier(routingConfigNotifierProvider).onImportLink = nullptr;
    // The filter is installed in firstShown, so a root that was never shown has none to remove.
    if (window_)
        window_->removeEventFilter(this);
}

// Turns theme_, and the desktop's brightness when the mode follows the system, into a scheme, a
// font and a palette. The scheme and the font switch at once; only the palette fades.
void App::applyTheme() {
    bool dark = false;
    switch (toolkitThemeMode(theme_.mode)) {
    case ToolkitThemeMode::system:
        dark = desktopBrightness() == Brightness::dark;
        break;
    case ToolkitThemeMode::light:
        dark = false;
        break;
    case ToolkitThemeMode::dark:
        dark = true;
        break;
    }
    active_ = dark ? theme_.darkTheme() : theme_.lightTheme();
    MaterialStyle::install()->setScheme(active_.scheme);

    // A family that is not installed falls back to Qt's choice for the script.
    QFont font = QApplication::font();
    font.setFamilies({active_.fontFamily});
    QApplication::setFont(font);

    const QPalette target = active_.palette;
    // While a fade runs, the shown palette is a passing blend, so being equal to the target proves
    // nothing and the fade is set up again.
    if (shownPalette_ && *shownPalette_ == target && themeAnimation_.state() != QAbstractAnimation::Running)
        return;
    themeAnimation_.stop();
    // Drops the previous fade's handler, which holds its own pair of palettes. Left connected,
    // both handlers would write a palette on every tick.
    QObject::disconnect(&themeAnimation_, nullptr, this, nullptr);
    // The first palette has nothing to fade from, so it is set directly, as it is with animations
    // off.
    if (!shownPalette_ || !animationsEnabled) {
        shownPalette_ = target;
        QApplication::setPalette(target);
        return;
    }
    // Taken from what is on screen, so a theme changed in mid-fade goes on from the blended
    // colours without a jump.
    const QPalette from = *shownPalette_;
    connect(&themeAnimation_, &QVariantAnimation::valueChanged, this, [this, from, target](const QVariant& value) {
        shownPalette_ = lerpPalette(from, target, value.toDouble());
        QApplication::setPalette(*shownPalette_);
    });
    themeAnimation_.start();
}

// All of this is process-wide: the default affects QLocale objects default-constructed from now
// on, and the text direction mirrors the layouts for right-to-left languages.
void App::applyLocale(AppLocale locale) {
    const QLocale platformLocale = locale.platformLocale();
    QLocale::setDefault(platformLocale);
    QGuiApplication::setLayoutDirection(platformLocale.textDirection());
    ToolkitTranslations::install(platformLocale);
}

void App::reportBreakpoint() {
    const auto current = Breakpoint(width()).activeBreakpoint();
    if (reported_ == current)
        return;
    // Recorded before the post, so further resizes within the same breakpoint queue nothing more.
    // If the width crosses two breakpoints first, both are delivered in order.
    reported_ = current;
    // Never while laying out: after the frame.
    QTimer::singleShot(0, this, [this, current] {
        container_.notifier(activeBreakpointNotifierProvider).update(current);
    });
}

void App::firstShown() {
    // The crash report of the previous run, after the first frame.
    QTimer::singleShot(0, this, [this] {
        if (const auto checks = container_.read(startOfRunChecksProvider))
            platform::startDetached(checks->checkCrashReport());
    });
    // Looked up now and not in the constructor, because the root may have been placed inside
    // another window since then.
    window_ = window();
    window_->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] { updateLifecycle(); });
    lowBattery_ = new LowBatteryWatch(container_.read(batteryMonitorProvider), *container_.read(clockProvider), this);
    connect(lowBattery_, &LowBatteryWatch::lowChanged, this, [this] { updateAmbientMotion(); });
    // The first state is worked out here, without waiting for another event.
    updateLifecycle();
}

void App::updateLifecycle() {
    auto presence = WindowPresence::none;
    // A minimized window still answers true to isVisible(), so it is tested separately and counts
    // as hidden.
    if (window_)
        presence = window_->isVisible() && !window_->isMinimized() ? WindowPresence::shown : WindowPresence::hidden;
    lifecycle_.handle(lifecycleStateOf(QGuiApplication::applicationState(), presence));
    container_.read(ambientProvider)->motion.seeLifecycle(lifecycle_.current());
    // Comes last, since it reads the lifecycle state just updated.
    updateAmbientMotion();
}

// Called again whenever window activation, lifecycle or battery level changes, and it works the
// answer out afresh from all of them.
void App::updateAmbientMotion() {
    // With no state yet, detached is assumed, which does not count as seen. A battery watch that
    // does not exist yet counts as not low.
    const auto state = lifecycle_.current().value_or(AppLifecycleState::detached);
    const bool seen = state == AppLifecycleState::resumed || state == AppLifecycleState::inactive;
    ambientMotion_ = ::ambientMotionAllowed(window_ && window_->isActiveWindow(), seen,
                                            lowBattery_ && lowBattery_->isLow(), state);
    container_.read(ambientProvider)->motion.allowAmbientMotion(ambientMotion_);
}

void App::onResume() {
    // Not awaited; init handles and shows its own failure.
    ++resumes_;
    // The service may be null, and then a resume only adds to the count.
    if (const auto service = container_.read(korvaneCoreServiceProvider))
        platform::startDetached(service->init());
}

bool App::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            // A filter runs before the window handles the event itself, so the state is read on
            // the next turn of the event loop.
            QTimer::singleShot(0, this, [this] { updateLifecycle(); });
            break;
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            updateAmbientMotion();
            break;
        default:
            break;
        }
    }
    // The filter only observes; the window still gets its events.
    return QWidget::eventFilter(watched, event);
}

bool App::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Show && !shown_) {
        // Set before the call, so the setup runs once. A later Show, after the window was hidden,
        // only checks the breakpoint.
        shown_ = true;
        firstShown();
    }
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
        reportBreakpoint();
    return handled;
}
