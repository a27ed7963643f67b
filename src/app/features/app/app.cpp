#include "features/app/app.h"

#include "core/localization/locale_preferences.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/theme_preferences.h"
#include "core/widget/native_splash.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>

namespace {

bool animationsEnabled = true;

// The desktop's own brightness, read before any theme of ours replaced the application palette.
Brightness desktopBrightness() {
    static const Brightness brightness = platformBrightness();
    return brightness;
}

} // namespace

void App::setAnimationsEnabled(bool enabled) {
    animationsEnabled = enabled;
}

App::App(platform::ProviderContainer& container, SplashState& splash, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , splash_(&splash) {
    setObjectName(QStringLiteral("app"));
    desktopBrightness();
    if (QApplication::style()->name().compare(u"fusion", Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("routes"));
    content->setAutoFillBackground(true);
    layout->addWidget(content);

    themeAnimation_.setDuration(themeAnimationMs);
    themeAnimation_.setEasingCurve(QEasingCurve::Linear);
    themeAnimation_.setStartValue(0.0);
    themeAnimation_.setEndValue(1.0);

    subscriptions_.push_back(container_.listen(
        localePreferencesProvider,
        [this](const AppLocale& locale) {
            theme_.fontFamily = AppTheme::fontFamilyFor(locale.languageCode());
            applyLocale(locale);
            applyTheme();
        },
        {.fireImmediately = true}));
    subscriptions_.push_back(container_.listen(
        themePreferencesProvider,
        [this](const AppThemeMode& mode) {
            theme_.mode = mode;
            applyTheme();
        },
        {.fireImmediately = true}));
}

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

    QFont font = QApplication::font();
    font.setFamilies({active_.fontFamily});
    QApplication::setFont(font);

    const QPalette target = active_.palette;
    themeAnimation_.stop();
    QObject::disconnect(&themeAnimation_, nullptr, this, nullptr);
    if (!shownPalette_ || !animationsEnabled) {
        shownPalette_ = target;
        QApplication::setPalette(target);
        return;
    }
    const QPalette from = *shownPalette_;
    connect(&themeAnimation_, &QVariantAnimation::valueChanged, this, [this, from, target](const QVariant& value) {
        shownPalette_ = lerpPalette(from, target, value.toDouble());
        QApplication::setPalette(*shownPalette_);
    });
    themeAnimation_.start();
}

void App::applyLocale(AppLocale locale) {
    const QLocale platformLocale = locale.platformLocale();
    QLocale::setDefault(platformLocale);
    QGuiApplication::setLayoutDirection(platformLocale.textDirection());
}

bool App::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Show && !shown_) {
        shown_ = true;
        // Once the first frame is out, the splash may go.
        QTimer::singleShot(0, this, [this] {
            if (splash_)
                splash_->remove();
        });
    }
    return handled;
}
