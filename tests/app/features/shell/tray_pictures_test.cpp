/*
 * Renders the app window with its open tray menu into PNG files, one for each pairing of theme and
 * window width. Every round builds a tray, a fixture with scripted preferences and provider
 * overrides, and then a real App on the fixture's container. The picture is composed only once the
 * menu shows the connected state, since its entries arrive after start-up. Nothing is asserted
 * about the pixels: beyond the waits, the test only requires that the file can be saved.
 */
#include "async/behavior_subject.h"
#include "core/router/adaptive_layout/my_adaptive_layout.h"
#include "core/utils/system_battery_monitor.h"
#include "core/widget/native_splash.h"
#include "core/widget/plugins/qt_system_tray.h"
#include "features/app/app.h"
#include "features/app/start_of_run_checks.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/system_tray/system_tray_notifier.h"
#include "screenshots.h"
#include "shell_fixture.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Reports a constant full battery, so the pictures do not depend on the machine that runs the
// test.
class TrayBattery : public BatteryMonitor {
public:
    QCoro::Task<BatteryState> batteryState() override { co_return BatteryState::full; }
    QCoro::Task<std::optional<int>> batteryLevel() override { co_return 100; }
    platform::Stream<BatteryState> stateChanges() override { return changes.stream(); }
    platform::BehaviorSubject<BatteryState> changes;
};

// Stands in for the real pages by showing the route's name. The label has no parent, so the
// receiver must take ownership of it.
QWidget* namedPage(const platform::RouteState& state) {
    auto* page = new QLabel(state.name);
    page->setObjectName(state.name);
    page->setAlignment(Qt::AlignCenter);
    return page;
}

// The window as the desktop shows it with the tray menu dropped down from the panel at its top right.
QImage desktopPicture(QWidget& window, QMenu& menu, const QPalette& palette) {
    constexpr int panel = 28;
    const QImage windowPicture = window.grab().toImage();
    // The menu has not been popped up, so it needs its size worked out before it is grabbed.
    menu.adjustSize();
    const QImage menuPicture = menu.grab().toImage();
    // Leaves a 20 px margin around the window below the panel: at a pixel ratio of 1, a 1000 x 640
    // window gives a 1040 x 708 canvas.
    QImage picture(windowPicture.width() + 40, windowPicture.height() + panel + 40, QImage::Format_ARGB32);
    picture.fill(palette.color(QPalette::Mid));
    QPainter painter(&picture);
    painter.fillRect(QRect(0, 0, picture.width(), panel), QColor(0x20, 0x21, 0x24));
    const QIcon icon(QStringLiteral(":/assets/images/tray_icon_connected.png"));
    painter.drawPixmap(picture.width() - 40, 5, icon.pixmap(18, 18));
    painter.drawImage(20, panel + 20, windowPicture);
    // Drawn last so that the menu covers the window where they overlap.
    painter.drawImage(picture.width() - menuPicture.width() - 16, panel, menuPicture);
    return picture;
}

} // namespace

TEST(TrayPicturesTest, theWindowWithTheTrayMenuOpen) {
    const QString dir = QStringLiteral(SHELL_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    App::setAnimationsEnabled(false);
    for (const char* mode : {"light", "dark"}) {
        for (const int width : {1000, 420}) {
            auto tray = std::make_shared<QtSystemTray>();
            shelltest::ShellFixture f(
                {{QStringLiteral("intro_completed"), StoredValue(true)},
                 {QStringLiteral("theme_mode"), StoredValue(QString::fromLatin1(mode))}},
                {platform::overrideWithValue(hasAnyProfileProvider, platform::AsyncValue<bool>::data(true)),
                 platform::overrideWithValue(batteryMonitorProvider,
                                             std::shared_ptr<BatteryMonitor>(std::make_shared<TrayBattery>())),
                 platform::overrideWithValue(startOfRunChecksProvider, std::shared_ptr<StartOfRunChecks>()),
                 platform::overrideWith(activeProxyDelayProvider, [](platform::Ref&) { return 84; })},
                tray);
            // Read when the connection is first built, by the App below.
            shelltest::ScriptedConnection::initial = ConnectionStatus(Connected{});
            // Removed before the App exists, so the splash cannot end up in the picture.
            SplashState splash;
            splash.remove();
            auto app = std::make_unique<App>(*f.container, splash, namedPage);
            app->resize(width, 640);
            app->show();
            // Waiting for the five entries first also makes sure that first() below has something
            // to return.
            ASSERT_TRUE(testsupport::waitUntil([&] { return tray->menu()->actions().size() == 5; }));
            ASSERT_TRUE(testsupport::waitUntil([&] {
                return tray->menu()->actions().first()->text() == QStringLiteral("Disconnect");
            }));
            testsupport::readyForPicture(app.get());
            const QImage picture = desktopPicture(*app, *tray->menu(), app->palette());
            // Width 420 is below 600 and gives a name such as tray-menu-light-mobile.png; 1000
            // gives the desktop one.
            const QString file = dir + QStringLiteral("/tray-menu-%1-%2.png")
                                           .arg(QString::fromLatin1(mode),
                                                QString::fromLatin1(width < 600 ? "mobile" : "desktop"));
            EXPECT_TRUE(picture.save(file)) << file.toStdString();
            // The App was given references to the container and the splash, so it has to go before
            // them.
            app.reset();
        }
    }
}
