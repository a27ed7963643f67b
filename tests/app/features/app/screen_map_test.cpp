// Every screen within reach of the mouse: the whole App with its real pages and router on the stand-in core, from
// an empty home folder. A table of (window width, starting screen, control) → screen reached covers every route
// name (the few left to links on purpose are opened by their links); a first run goes through the introduction,
// two subscriptions, the profiles list, a declined VPN installation that leads to the service mode, a connection,
// the proxies, DNS and a route rule. Pictures of each step (light and dark, 500 and 1000 px wide) go to
// <build>/tests/app/screenshots when QUILLMARSH_SCREENSHOTS is set. The stand-in's demo profile shows the proxies'
// own pictures: "Top 5" with five awake, the speed-test dialog and its results, and a picked server on home.

#include "channel/event_channel.h"
#include "channel/in_process_messenger.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/preferences/preferences.h"
#include "core/router/adaptive_layout/my_adaptive_layout.h"
#include "core/router/deep_linking/my_app_links.h"
#include "core/theme/app_theme_mode.h"
#include "core/theme/theme_preferences.h"
#include "core/widget/native_splash.h"
#include "fake_http_server.h"
#include "fake_window.h"
#include "features/app/app.h"
#include "features/connection/data/connection_core.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/intro/intro_actions.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/active/active_proxy_notifier.h"
#include "features/proxy/model/outbound_rules.h"
#include "features/proxy/model/proxy_list_model.h"
#include "features/proxy/notifier/proxies_overview_notifier.h"
#include "features/proxy/overview/proxies_overview_page.h"
#include "features/proxy/widget/proxy_grid_view.h"
#include "features/profile/overview/profile_tile.h"
#include "features/profile/overview/profiles_model.h"
#include "features/profile/notifier/profiles_notifier.h"
#include "features/profile/overview/profiles_page.h"
#include "features/route_rules/rules_notifier.h"
#include "features/settings/data/config_options.h"
#include "features/settings/widget/preference_rows.h"
#include "features/system_tray/system_tray.h"
#include "features/window/window_manager.h"
#include "finish_task.h"
#include "private_home.h"
#include "router/router.h"
#include "standin_app_run.h"
#include "wait.h"
#include "widgets/router_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QUrl>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace Qt::StringLiterals;
using testsupport::waitUntil;

// Named: the suite is a unity build, and the profile e2e test has names of its own.
namespace screen_map {

const QByteArray kSubscription = "vless://0b1c2d3e-0000-4000-8000-000000000001@fast.example.com:443?type=tcp#Fast\n"
                                 "trojan://secret@slow.example.com:443#Slow\n";
constexpr int kCoreWaitMs = 60000;
// The stand-in's demo profile (twenty proxies in ten cities), served at /demo once a test asked for it.
QByteArray demoProfile;

template <typename T> T finish(QCoro::Task<T> task, int timeoutMs = kCoreWaitMs) {
    return testsupport::finish(std::move(task), timeoutMs);
}

// The run's own core, except that VPN mode is served by the privileged service and the desktop's administrator
// prompt is declined: installing the service fails as pkexec's dismissal does.
class DeclinedServiceCore final : public ConnectionCore {
public:
    explicit DeclinedServiceCore(std::shared_ptr<ConnectionCore> core) : core_(std::move(core)) {}
    Task<Unit> setup() override { return core_->setup(); }
    Task<Unit> changeOptions(SingboxConfigOption options) override { return core_->changeOptions(std::move(options)); }
    Task<Unit, ConnectionFailure> start(QString path, QString name, bool noLimit) override {
        return core_->start(std::move(path), std::move(name), noLimit);
    }
    Task<Unit> reload(QString path, QString name, bool noLimit) override {
        return core_->reload(std::move(path), std::move(name), noLimit);
    }
    Task<Unit> stop() override { return core_->stop(); }
    platform::Stream<CoreStatus> watchStatus() override { return core_->watchStatus(); }
    bool tunnelService() const override { return true; }
    bool serviceReady() const override { return false; }
    QCoro::Task<void> installAdminBgService() override {
        ++installs;
        throw std::runtime_error("Installing the VPN service was cancelled.");
        co_return;
    }
    QCoro::Task<void> stopInterface() override { co_return; }

    static inline int installs = 0;

private:
    std::shared_ptr<ConnectionCore> core_;
};

class ScreenMap : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        DeclinedServiceCore::installs = 0;
        run = std::make_unique<testsupport::StandinAppRun>(
            qEnvironmentVariable("QUILLMARSH_BIN_DIR"), testsupport::FakeHttpServer::unusedPort(),
            std::vector<platform::Override>{
                platform::overrideWithValue(windowManagerProvider, std::shared_ptr<WindowManager>(window)),
                platform::overrideWithValue(systemTrayProvider, std::shared_ptr<SystemTray>(tray)),
                // Region detection asks the loopback server only.
                platform::overrideWithValue(geolocationUrlProvider, server.url(u"/geoip/"_s)),
                platform::overrideWith(connectionCoreProvider,
                                       [](platform::Ref& ref) -> std::shared_ptr<ConnectionCore> {
                                           return std::make_shared<DeclinedServiceCore>(buildConnectionCore(ref));
                                       })});
        finish(run->start());
        App::setAnimationsEnabled(false);
    }
    void TearDown() override {
        profilesFollowed = {};
        activeFollowed = {};
        app.reset();
        AppLinksSource::bindMessenger(nullptr);
        links.reset();
        if (run)
            finish(run->stop());
    }

    void mount(int width) {
        // The list as the profiles page sees it, followed for the whole test.
        profilesFollowed = container().listen(profilesNotifierProvider, [](const auto&) {});
        activeFollowed = container().listen(activeProfileProvider, [](const auto&) {});
        app = std::make_unique<App>(container(), splash);
        app->resize(width, 760);
        app->show();
        ASSERT_TRUE(waitUntil([&] { return router().branchCount() > 0 && page(); }, kCoreWaitMs));
    }
    void resize(int width) {
        const int branches = width < 600 ? 2 : (hasProfile() ? 5 : 4);
        app->resize(width, 760);
        ASSERT_TRUE(waitUntil([&] { return router().branchCount() == branches; }))
            << width << " wide asked, " << app->width() << " got, at least " << app->minimumSizeHint().width()
            << " on " << pageClass().toStdString();
    }
    bool hasProfile() {
        const auto any = container().read(hasAnyProfileProvider);
        return any.valueOrNull() && *any.valueOrNull();
    }

    platform::ProviderContainer& container() { return run->container(); }
    platform::Router& router() { return *container().read(appRouterNotifierProvider); }
    QWidget* page() { return app->shell()->routerView()->currentPage(); }
    QString pageClass() { return page() ? QString::fromLatin1(page()->metaObject()->className()) : QString(); }
    DialogHost* dialogs() { return app->findChild<DialogHost*>(); }
    QDialog* topDialog() {
        const auto open = dialogs()->openViews();
        return open.isEmpty() ? nullptr : open.last();
    }
    bool shows(const char* className) {
        return waitUntil([&] { return pageClass() == QString::fromLatin1(className); }, kCoreWaitMs);
    }
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    template <typename T = QWidget> T* onPage(const QString& name) {
        auto* found = page() ? page()->findChild<T*>(name) : nullptr;
        EXPECT_NE(found, nullptr) << name.toStdString() << " on " << pageClass().toStdString();
        return found;
    }
    void homeMenu(const QString& route) {
        auto* menu = onPage<QToolButton>(u"home_menu"_s)->menu();
        for (QAction* action : menu->actions())
            if (action->data().toString() == route) {
                ASSERT_TRUE(action->isVisible()) << route.toStdString();
                action->trigger();
                settle();
                return;
            }
        FAIL() << "no menu entry " << route.toStdString();
    }
    // A tile's actions menu on the profiles page shown, and one of its entries chosen.
    void profileMenuEntry(int row, const QString& entry) {
        auto* profiles = static_cast<ProfilesPage*>(page());
        profiles->openMenu(row, profiles->mapToGlobal(QPoint(20, 20)));
        QMenu* menu = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == u"profileMenu" && top->isVisible())
                    menu = static_cast<QMenu*>(top);
            return menu != nullptr;
        }));
        for (QAction* action : menu->actions())
            if (action->objectName() == entry)
                action->trigger();
        menu->close();
    }
    // Pictures of what the window shows now, in both themes at its current width.
    void picture(const QString& step) {
        if (qEnvironmentVariableIsEmpty("QUILLMARSH_SCREENSHOTS"))
            return;
        const QString dir = QStringLiteral(PROFILES_UI_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        const QString width = QString::number(app->width());
        for (const auto& [mode, name] : {std::pair{AppThemeMode::light, u"light"_s}, std::pair{AppThemeMode::dark, u"dark"_s}}) {
            finish(container().notifier(themePreferencesProvider).changeThemeMode(mode));
            settle();
            QWidget* shown = topDialog() ? static_cast<QWidget*>(topDialog()) : app.get();
            EXPECT_TRUE(shown->grab().save(dir + u"/journey_"_s + step + u"_"_s + name + u"_"_s + width + u".png"_s));
        }
        finish(container().notifier(themePreferencesProvider).changeThemeMode(AppThemeMode::light));
        settle();
    }
    // Both widths, for the journey's pictures. A table switch rebuilds the pages (callers look them up again) and
    // may drop a location the other table lacks ("/profiles" below 600): the route is opened again by its name.
    void pictures(const QString& step, const QString& route = {}) {
        const int width = app->width();
        const QString location = router().location();
        const QString shown = pageClass();
        for (const int each : {500, 1000}) {
            // Pages kept from wide windows may not let it shrink below 600: that width's picture is left out.
            app->resize(each, 760);
            const int branches = each < 600 ? 2 : (hasProfile() ? 5 : 4);
            if (!waitUntil([&] { return router().branchCount() == branches; }))
                continue;
            settle();
            if (pageClass() != shown && !route.isEmpty()) {
                finish(router().goNamed(route));
                ASSERT_TRUE(waitUntil([&] { return pageClass() == shown; }));
            }
            picture(step);
        }
        resize(width);
        if (router().location() != location)
            ASSERT_TRUE(finish(router().go(location)));
        ASSERT_TRUE(waitUntil([&] { return pageClass() == shown; }));
        settle();
    }
    // A subscription by the add-profile sheet's clipboard button.
    void addByClipboard(QWidget* opener, const QString& url) {
        QGuiApplication::clipboard()->setText(url);
        const int before = profileCount();
        click(opener);
        ASSERT_TRUE(waitUntil([&] { return topDialog() != nullptr; }));
        click(topDialog()->findChild<QWidget*>(u"add_from_clipboard_button"_s));
        ASSERT_TRUE(waitUntil([&] { return profileCount() == before + 1; }, kCoreWaitMs)) << recentLog();
        ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; })) << recentLog();
    }
    // What the app logged last, for a wait that ran out.
    std::string recentLog() {
        const auto records = run->logging().ring().view(std::nullopt, LoggingLevel::all);
        QString text = u"open dialogs: "_s;
        for (const QDialog* dialog : dialogs()->openViews())
            text += QString::fromLatin1(dialog->metaObject()->className()) + u" "_s;
        text += u"\nlast records:\n"_s;
        for (qsizetype i = std::max<qsizetype>(0, records.size() - 60); i < records.size(); ++i) {
            const LogRecord& record = records[i];
            text += record.loggerName + u": "_s + record.message;
            if (record.error)
                text += u" | "_s + record.error->message();
            text += u"\n"_s;
        }
        return text.toStdString();
    }
    // Serves the host's side of the link channel, as the program does for its first and later launches.
    void bindLinkChannel() {
        links = std::make_unique<platform::InProcessMessengerPair>();
        AppLinksSource::bindMessenger(&links->appEnd());
        platform::EventChannel(links->hostEnd(), QString::fromLatin1(kAppLinksChannel))
            .setStreamHandler([this](const platform::EncodableValue&, platform::EventSink sink) {
                linkSink = sink;
                return std::optional<platform::MethodError>();
            });
    }
    void forwardLink(const QString& link) {
        ASSERT_TRUE(waitUntil([&] { return linkSink.has_value(); }));
        linkSink->success(link);
    }
    int profileCount() {
        const auto profiles = container().read(profilesNotifierProvider);
        return profiles.valueOrNull() ? int(profiles.valueOrNull()->size()) : 0;
    }
    void introDone() {
        finish(container().notifier(Preferences::introCompleted).update(true));
        ASSERT_TRUE(shows("HomePage"));
    }

    testsupport::PrivateHome home;
    testsupport::FakeHttpServer server{[](const testsupport::FakeHttpRequest& request) {
        testsupport::FakeHttpResponse response;
        if (request.target.startsWith("/demo")) {
            response.headers = {{"content-type", "application/json"}};
            response.body = demoProfile;
            return response;
        }
        if (!request.target.startsWith("/sub")) {
            response.status = 404;
            return response;
        }
        response.headers = {{"content-type", "text/plain"}};
        response.body = kSubscription;
        return response;
    }};
    std::shared_ptr<testsupport::FakeWindowManager> window = std::make_shared<testsupport::FakeWindowManager>();
    std::shared_ptr<testsupport::FakeSystemTray> tray = std::make_shared<testsupport::FakeSystemTray>();
    std::unique_ptr<testsupport::StandinAppRun> run;
    SplashState splash;
    std::unique_ptr<App> app;
    // The host's end of the link channel, for links a second launch forwards (bound before mount()).
    std::unique_ptr<platform::InProcessMessengerPair> links;
    std::optional<platform::EventSink> linkSink;
    platform::Subscription profilesFollowed;
    platform::Subscription activeFollowed;
};

// How a row of the table acts: a control on the page shown, or (for the routes left to links) the link itself.
struct Step {
    enum class Kind { menu, section, button, tile, link } kind;
    QString target;
};

struct MapCase {
    int width;
    const char* start;      // a location
    Step step;
    const char* reached;    // the page's class
    const char* location;   // where the router is then
    const char* route;      // the route name this row covers
};

TEST_F(ScreenMap, everyRouteIsReachedFromAVisibleControl) {
    mount(1000);
    ASSERT_TRUE(shows("IntroPage"));
    click(onPage(u"start"_s));
    ASSERT_TRUE(shows("HomePage"));
    // A stored profile: the profiles branch, and the ids the rows need.
    QGuiApplication::clipboard()->setText(server.url(u"/sub?name=Map"_s));
    addByClipboard(onPage(u"profile_add_button"_s), server.url(u"/sub?name=Map"_s));
    ASSERT_TRUE(waitUntil([&] { return router().branchCount() == 5; }));
    const QString id = container().read(profilesNotifierProvider).valueOrNull()->front().id();

    using K = Step::Kind;
    const std::vector<MapCase> cases{
        // Narrow windows first (a wide window keeps pages that may not shrink below 600): two branches, the rest
        // lies over them, and every page has its way back.
        {500, "/home", {K::menu, u"profiles"_s}, "ProfilesPage", "/home/profiles", "profiles"},
        {500, "/home/profiles", {K::button, u"back"_s}, "HomePage", "/home", "home"},
        {500, "/home/profiles", {K::tile, u"edit"_s}, "ProfileDetailsPage", "/home/profile-details/%1",
         "profileDetails"},
        {500, "/home", {K::menu, u"settings"_s}, "SettingsPage", "/settings", "settings"},
        {500, "/home", {K::menu, u"logs"_s}, "LogsPage", "/settings/logs", "logs"},
        {500, "/home", {K::menu, u"about"_s}, "AboutPage", "/settings/about", "about"},
        {500, "/settings", {K::section, u"logs"_s}, "LogsPage", "/settings/logs", "logs"},
        {500, "/settings", {K::section, u"about"_s}, "AboutPage", "/settings/about", "about"},
        {500, "/settings", {K::section, u"inboundOptions"_s}, "InboundOptionsPage", "/settings/inbound-options",
         "inboundOptions"},
        {500, "/settings", {K::button, u"back"_s}, "HomePage", "/home", "home"},
        {500, "/settings/about", {K::button, u"back"_s}, "SettingsPage", "/settings", "settings"},
        {500, "/settings/logs", {K::button, u"back"_s}, "SettingsPage", "/settings", "settings"},
        {1000, "/home", {K::menu, u"profiles"_s}, "ProfilesPage", "/profiles", "profiles"},
        {1000, "/profiles", {K::button, u"back"_s}, "HomePage", "/home", "home"},
        {1000, "/profiles", {K::tile, u"edit"_s}, "ProfileDetailsPage", "/profiles/profile-details/%1", "profileDetails"},
        {1000, "/home", {K::menu, u"settings"_s}, "SettingsPage", "/settings", "settings"},
        {1000, "/home", {K::menu, u"logs"_s}, "LogsPage", "/logs", "logs"},
        {1000, "/home", {K::menu, u"about"_s}, "AboutPage", "/about", "about"},
        {1000, "/settings", {K::section, u"general"_s}, "GeneralPage", "/settings/general", "general"},
        {1000, "/settings", {K::section, u"routingOptions"_s}, "RoutingOptionsPage", "/settings/routing-options",
         "routingOptions"},
        {1000, "/settings/routing-options", {K::button, u"addRule"_s}, "RulePage",
         "/settings/routing-options/rule/new", "rule"},
        {1000, "/settings/routing-options/rule/new", {K::button, u"domain"_s}, "GenericListPage",
         "/settings/routing-options/rule/new/generic-list/domain", "genericList"},
        {1000, "/settings", {K::section, u"dnsOptions"_s}, "DnsOptionsPage", "/settings/dns-options", "dnsOptions"},
        {1000, "/settings", {K::section, u"inboundOptions"_s}, "InboundOptionsPage", "/settings/inbound-options",
         "inboundOptions"},
        {1000, "/settings", {K::section, u"tlsTricks"_s}, "TlsTricksPage", "/settings/tls-tricks", "tlsTricks"},
        // Wide windows: Logs and About of the settings are branches of their own.
        {1000, "/settings", {K::section, u"logs"_s}, "LogsPage", "/logs", "logs"},
        {1000, "/settings", {K::section, u"about"_s}, "AboutPage", "/about", "about"},
        {1000, "/settings", {K::button, u"back"_s}, "HomePage", "/home", "home"},
        {1000, "/logs", {K::button, u"back"_s}, "HomePage", "/home", "home"},
        {1000, "/about", {K::button, u"back"_s}, "HomePage", "/home", "home"},
        {1000, "/settings/general", {K::button, u"back"_s}, "SettingsPage", "/settings", "settings"},
        // Left to links on purpose: per-app routing lists no applications here, the package names are a phone's,
        // and the chained hop never reaches this core.
        {1000, "/settings", {K::link, u"korvane:///settings/routing-options/app-list"_s}, "AppListPage",
         "/settings/routing-options/app-list", "appList"},
        {1000, "/settings", {K::link, u"korvane:///settings/routing-options/rule/new/package-names"_s},
         "PackageNamesPage", "/settings/routing-options/rule/new/package-names", "packageNames"},
        {1000, "/settings", {K::link, u"korvane:///settings/chain-options"_s}, "ChainOptionsPage",
         "/settings/chain-options", "chainOptions"},
    };
    std::set<QString> covered{u"intro"_s};
    for (const MapCase& c : cases) {
        const QString start = QString::fromLatin1(c.start);
        SCOPED_TRACE(::testing::Message() << c.width << " " << c.start << " → " << c.reached);
        if (app->width() != c.width)
            resize(c.width);
        // The start screen is gone to with its whole stack ("/settings/general" lies over "/settings").
        ASSERT_TRUE(finish(router().go(start)));
        settle();
        switch (c.step.kind) {
        case Step::Kind::menu:
            homeMenu(c.step.target);
            break;
        case Step::Kind::section:
            click(onPage<SettingsSection>(u"section_"_s + c.step.target));
            break;
        case Step::Kind::button: {
            QWidget* control = onPage(c.step.target);
            // A list row of the rule page is tapped on its row.
            if (auto* row = control ? control->findChild<QWidget*>(u"row"_s, Qt::FindDirectChildrenOnly) : nullptr)
                control = row;
            click(control);
            break;
        }
        case Step::Kind::tile:
            ASSERT_NE(onPage<ProfilesListView>(QString()), nullptr);
            profileMenuEntry(0, c.step.target);
            break;
        case Step::Kind::link:
            container().read(pendingLinkProvider)->store(c.step.target);
            container().notifier(appRouterNotifierProvider).refresh();
            break;
        }
        EXPECT_TRUE(shows(c.reached)) << "shows " << pageClass().toStdString();
        EXPECT_EQ(router().location(), QString::fromLatin1(c.location).replace(u"%1"_s, id));
        covered.insert(QString::fromLatin1(c.route));
    }
    // Every route name of the table is covered; "proxies" is opened by the connected status card (the journey).
    covered.insert(u"proxies"_s);
    std::set<QString> names;
    std::function<void(const std::vector<platform::Route>&)> collect = [&](const std::vector<platform::Route>& routes) {
        for (const auto& route : routes) {
            names.insert(route.name);
            collect(route.routes);
        }
    };
    for (const bool mobile : {false, true}) {
        const auto table = buildRouteConfig(mobile, true, {}, {});
        collect(table.branches);
        collect(table.routes);
    }
    EXPECT_EQ(covered, names);
}

// Back returns to the page the user came from, at both widths, also when the page lies in another branch or below
// another page on its own stack: a profile's details opened from the list, Logs and About opened from home's menu,
// and the service mode opened from home by the message of a declined VPN installation.
TEST_F(ScreenMap, backReturnsToThePageTheUserCameFrom) {
    mount(1000);
    introDone();
    addByClipboard(onPage(u"profile_add_button"_s), server.url(u"/sub?name=Back"_s));
    ASSERT_TRUE(waitUntil([&] { return router().branchCount() == 5; }));

    const auto back = [&](const char* expected) {
        click(onPage(u"back"_s));
        EXPECT_TRUE(shows(expected)) << "shows " << pageClass().toStdString();
    };
    for (const int width : {500, 1000}) {
        SCOPED_TRACE(width);
        if (app->width() != width)
            resize(width);
        const QString profiles = width < 600 ? u"/home/profiles"_s : u"/profiles"_s;

        ASSERT_TRUE(finish(router().go(u"/home"_s)));
        homeMenu(u"profiles"_s);
        ASSERT_TRUE(shows("ProfilesPage"));
        profileMenuEntry(0, u"edit"_s);
        ASSERT_TRUE(shows("ProfileDetailsPage"));
        back("ProfilesPage");
        EXPECT_EQ(router().location(), profiles);
        back("HomePage");

        for (const QString& route : {u"logs"_s, u"about"_s}) {
            homeMenu(route);
            ASSERT_TRUE(shows(route == u"logs" ? "LogsPage" : "AboutPage"));
            back("HomePage");
            EXPECT_EQ(router().location(), u"/home"_s);
        }

        // VPN mode (the default) is declined; the message's way out leads to the service mode, and back home.
        click(onPage(u"connect_button"_s));
        ASSERT_TRUE(waitUntil([&] { return topDialog() && topDialog()->objectName() == u"customAlertDialog"; },
                              kCoreWaitMs));
        click(topDialog()->findChild<QPushButton*>(u"action"_s));
        ASSERT_TRUE(shows("InboundOptionsPage"));
        back("HomePage");
        EXPECT_EQ(router().location(), u"/home"_s);
        // The settings are where they were: their own root.
        homeMenu(u"settings"_s);
        ASSERT_TRUE(shows("SettingsPage"));
        EXPECT_EQ(router().location(), u"/settings"_s);
        back("HomePage");
    }
}

// Other clients' import links in their query form, forwarded by a second launch, ask to add the profile as the
// client's own links do; declined, nothing is fetched; accepted, the profile is added under the link's name.
TEST_F(ScreenMap, importLinksOfOtherClientsFromASecondLaunchAskToAddTheProfile) {
    bindLinkChannel();
    mount(1000);
    introDone();
    const QString url = QString::fromLatin1(QUrl::toPercentEncoding(server.url(u"/sub"_s)));
    const QString links[] = {
        u"v2ray://install-sub?url="_s + url,
        u"v2rayn://install-sub?url="_s + url,
        u"v2rayng://install-config?url="_s + url,
        u"clashmeta://install-config?url="_s + url,
        u"sing-box://import-remote-profile?url="_s + url + u"#Home"_s,
        u"clash://install-config?url="_s + url + u"&name=Work"_s,
    };
    const auto fetched = [&] {
        return std::ranges::count_if(server.requests(), [](const auto& r) { return r.target.startsWith("/sub"); });
    };
    for (const QString& link : links) {
        SCOPED_TRACE(link.toStdString());
        forwardLink(link);
        ASSERT_TRUE(waitUntil([&] { return topDialog() && topDialog()->objectName() == u"confirmationDialog"; }));
        const auto texts = topDialog()->findChildren<QLabel*>();
        EXPECT_TRUE(std::ranges::any_of(texts, [](const QLabel* l) { return l->text() == u"Add profile?"; }));
        EXPECT_TRUE(std::ranges::any_of(texts, [](const QLabel* l) { return l->text().contains(u"127.0.0.1"_s); }));
        if (link.startsWith(u"clash:"))
            break;
        click(topDialog()->findChild<QPushButton*>(u"cancel"_s));
        ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
        settle();
        EXPECT_EQ(fetched(), 0);
        EXPECT_EQ(profileCount(), 0);
        EXPECT_EQ(pageClass(), u"HomePage"_s);
    }
    picture(u"import_link_question"_s);
    click(topDialog()->findChild<QPushButton*>(u"yes"_s));
    ASSERT_TRUE(waitUntil([&] { return profileCount() == 1; }, kCoreWaitMs)) << recentLog();
    EXPECT_EQ(container().read(profilesNotifierProvider).valueOrNull()->front().name(), u"Work"_s);
}

// A first run with the mouse: the introduction, two subscriptions, the profiles list (switch, delete), the VPN
// installation declined and the way from its message to the service mode, proxy mode, a connection, the proxies,
// DNS and a route rule.
TEST_F(ScreenMap, aFirstRunReachesEveryStepWithTheMouse) {
    mount(1000);
    ASSERT_TRUE(shows("IntroPage"));
    pictures(u"01_intro"_s);
    click(onPage(u"start"_s));
    ASSERT_TRUE(shows("HomePage"));
    pictures(u"02_home_empty"_s);

    addByClipboard(onPage(u"profile_add_button"_s), server.url(u"/sub?name=First"_s));
    ASSERT_TRUE(waitUntil([&] { return router().branchCount() == 5; }));
    homeMenu(u"profiles"_s);
    ASSERT_TRUE(shows("ProfilesPage"));
    addByClipboard(onPage(u"addProfile"_s), server.url(u"/sub2?name=Second"_s));
    auto* profiles = static_cast<ProfilesPage*>(page());
    ASSERT_TRUE(waitUntil([&] { return profiles->model()->rowCount() == 2; }));
    pictures(u"03_profiles"_s, u"profiles"_s);
    profiles = static_cast<ProfilesPage*>(page());

    // Switch: the other tile, chosen (Return on it, as a click on its body), is selected and the list is left.
    const int other = profiles->model()->at(0).active() ? 1 : 0;
    const QString otherId = profiles->model()->at(other).id();
    auto* list = profiles->findChild<ProfilesListView*>();
    list->setFocus();
    list->setCurrentIndex(list->model()->index(other, 0));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(shows("HomePage"));
    ASSERT_TRUE(waitUntil([&] {
        const auto active = container().read(activeProfileProvider);
        return active.valueOrNull() && *active.valueOrNull() && (*active.valueOrNull())->id() == otherId;
    }, kCoreWaitMs));
    ASSERT_TRUE(shows("HomePage"));

    // Delete the one not in use, from its tile's menu, after the question.
    homeMenu(u"profiles"_s);
    ASSERT_TRUE(shows("ProfilesPage"));
    profiles = static_cast<ProfilesPage*>(page());
    ASSERT_TRUE(waitUntil([&] { return profiles->model()->rowCount() == 2; }));
    const int unused = profiles->model()->at(0).id() == otherId ? 1 : 0;
    profileMenuEntry(unused, u"delete"_s);
    ASSERT_TRUE(waitUntil([&] { return topDialog() != nullptr; }));
    pictures(u"04_delete_question"_s, u"profiles"_s);
    click(topDialog()->findChild<QPushButton*>(u"yes"_s));
    ASSERT_TRUE(waitUntil([&] { return profileCount() == 1; }, kCoreWaitMs));
    click(onPage(u"back"_s));
    ASSERT_TRUE(shows("HomePage"));

    // Connect in VPN mode, the default: the administrator prompt is declined, and the message leads to the
    // service mode.
    click(onPage(u"connect_button"_s));
    ASSERT_TRUE(waitUntil([&] { return topDialog() && topDialog()->objectName() == u"customAlertDialog"; },
                          kCoreWaitMs));
    EXPECT_EQ(DeclinedServiceCore::installs, 1);
    pictures(u"05_vpn_declined"_s);
    auto* action = topDialog()->findChild<QPushButton*>(u"action"_s);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), u"Change service mode"_s);
    click(action);
    ASSERT_TRUE(shows("InboundOptionsPage"));
    EXPECT_EQ(router().location(), u"/settings/inbound-options?row=service-mode"_s);
    auto* serviceMode = onPage<PreferenceRow>(u"service-mode"_s);
    // The window's focus widget (an offscreen window is never the active one).
    ASSERT_TRUE(waitUntil([&] { return serviceMode->window()->focusWidget() == serviceMode; }));
    pictures(u"06_service_mode"_s);
    serviceMode = onPage<PreferenceRow>(u"service-mode"_s);
    click(serviceMode);
    ASSERT_TRUE(waitUntil([&] { return topDialog() != nullptr; }));
    // The first choice, "Proxy service only" (a radio button takes clicks on its label only).
    auto* proxyOnly = topDialog()->findChild<QRadioButton*>(u"option0"_s);
    ASSERT_NE(proxyOnly, nullptr);
    proxyOnly->click();
    settle();
    ASSERT_TRUE(waitUntil([&] { return container().read(ConfigOptions::serviceMode) == ServiceMode::proxy; }));
    settle();
    if (topDialog())
        topDialog()->reject();
    // Back where the message was shown.
    click(onPage(u"back"_s));
    ASSERT_TRUE(shows("HomePage"));

    // Proxy mode connects without the service.
    click(onPage(u"connect_button"_s));
    ASSERT_TRUE(waitUntil([&] {
        const auto state = container().read(connectionNotifierProvider);
        return state.valueOrNull() && state.valueOrNull()->is<Connected>();
    }, kCoreWaitMs));
    EXPECT_EQ(DeclinedServiceCore::installs, 1);
    pictures(u"07_connected"_s);
    click(onPage(u"status_card_location"_s));
    ASSERT_TRUE(shows("ProxiesOverviewPage"));
    pictures(u"08_proxies"_s);

    // DNS: the remote resolver, typed.
    ASSERT_TRUE(finish(router().go(u"/home"_s)));
    homeMenu(u"settings"_s);
    ASSERT_TRUE(shows("SettingsPage"));
    pictures(u"09_settings"_s);
    click(onPage<SettingsSection>(u"section_dnsOptions"_s));
    ASSERT_TRUE(shows("DnsOptionsPage"));
    click(onPage<PreferenceRow>(u"remote-dns-address"_s));
    ASSERT_TRUE(waitUntil([&] { return topDialog() != nullptr; }));
    topDialog()->findChild<QLineEdit*>(u"field"_s)->setText(u"udp://1.0.0.1"_s);
    click(topDialog()->findChild<QPushButton*>(u"ok"_s));
    ASSERT_TRUE(waitUntil([&] { return container().read(ConfigOptions::remoteDnsAddress) == u"udp://1.0.0.1"; }));
    pictures(u"10_dns"_s);

    // A route rule: a new one, named and saved.
    click(onPage(u"back"_s));
    click(onPage<SettingsSection>(u"section_routingOptions"_s));
    ASSERT_TRUE(shows("RoutingOptionsPage"));
    click(onPage(u"addRule"_s));
    ASSERT_TRUE(shows("RulePage"));
    click(onPage<PreferenceRow>(u"name"_s));
    ASSERT_TRUE(waitUntil([&] { return topDialog() && topDialog()->objectName() == u"settingTextDialog"_s; }));
    // The name field is a form field around one line edit.
    topDialog()->findChild<QLineEdit*>()->setText(u"Office"_s);
    click(topDialog()->findChild<QPushButton*>(u"ok"_s));
    ASSERT_TRUE(waitUntil([&] {
        return onPage<PreferenceRow>(u"name"_s) && onPage<PreferenceRow>(u"name"_s)->subtitle() == u"Office"_s;
    }));
    pictures(u"11_rule"_s);
    click(onPage(u"saveRule"_s));
    ASSERT_TRUE(waitUntil([&] {
        const auto rules = container().read(rulesNotifierProvider).rules;
        return std::any_of(rules.begin(), rules.end(), [](const config::Rule& rule) { return rule.name() == "Office"; });
    }));
    pictures(u"12_rule_saved"_s);
}

// The proxies of the stand-in's demo profile on screen: the speed test and its results, "Top 5" with five proxies
// awake, and a picked server named on home with its country and delay.
TEST_F(ScreenMap, theStandInsProxiesTestKeepTheTopAndNameThePickOnHome) {
    QProcess demo;
    demo.start(qEnvironmentVariable("QUILLMARSH_BIN_DIR") + u"/korvane-core"_s, {u"demo-profile"_s, u"20"_s});
    ASSERT_TRUE(demo.waitForFinished(30000));
    demoProfile = demo.readAllStandardOutput();
    ASSERT_FALSE(demoProfile.isEmpty());
    mount(1000);
    introDone();
    finish(container().notifier(ConfigOptions::serviceMode).update(ServiceMode::proxy));
    QGuiApplication::clipboard()->setText(server.url(u"/demo?name=Demo"_s));
    click(onPage(u"profile_add_button"_s));
    ASSERT_TRUE(waitUntil([&] { return topDialog() != nullptr; }));
    click(topDialog()->findChild<QWidget*>(u"add_from_clipboard_button"_s));
    ASSERT_TRUE(waitUntil([&] { return profileCount() == 1; }, kCoreWaitMs));
    // A configuration rather than a subscription may leave a notice open.
    for (int i = 0; i < 3 && waitUntil([&] { return topDialog() != nullptr; }, 2000); ++i) {
        topDialog()->reject();
        settle();
    }
    ASSERT_TRUE(shows("HomePage"));
    click(onPage(u"connect_button"_s));
    ASSERT_TRUE(waitUntil([&] {
        const auto state = container().read(connectionNotifierProvider);
        return state.valueOrNull() && state.valueOrNull()->is<Connected>();
    }, kCoreWaitMs));
    click(onPage(u"status_card_location"_s));
    ASSERT_TRUE(shows("ProxiesOverviewPage"));
    auto* proxies = static_cast<ProxiesOverviewPage*>(page());
    const auto rows = [&] {
        std::vector<const kcore::OutboundInfo*> all;
        for (int row = 0; row < proxies->listModel()->rowCount(); ++row)
            if (!proxies->listModel()->outbound(row).is_group())
                all.push_back(&proxies->listModel()->outbound(row));
        return all;
    };
    // The demo profile keeps its top 5: once the stand-in has tested them all and picked, five stay awake.
    const auto awake = [&] {
        const auto all = rows();
        return std::ranges::count_if(all, [](const auto* info) { return !info->resting(); });
    };
    ASSERT_TRUE(waitUntil([&] {
        const auto group = proxies->listModel()->group();
        const auto all = rows();
        return group && !group->keepTopPicking() && all.size() > 5 && awake() == 5 &&
               std::ranges::all_of(all, [](const auto* info) { return info->resting() || info->url_test_delay() != 0; });
    }, kCoreWaitMs)) << awake() << " awake of " << rows().size();
    picture(u"13_keep_top_5"_s);

    // The speed test: the dialog, then the result of every awake proxy.
    click(onPage(u"speedTest"_s));
    ASSERT_TRUE(waitUntil([&] { return topDialog() && topDialog()->objectName() == u"speedTestDialog"_s; }));
    picture(u"14_speed_test_dialog"_s);
    click(topDialog()->findChild<QPushButton*>(u"start"_s));
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
    ASSERT_TRUE(waitUntil([&] {
        const auto all = rows();
        return std::ranges::all_of(all, [](const auto* info) {
            return info->resting() || (!info->download_testing() && !info->upload_testing() &&
                                       (info->download_speed() != 0 || info->upload_speed() != 0));
        });
    }, kCoreWaitMs));
    settle();
    picture(u"15_speed_test_results"_s);

    // A pick among the awake ones: home names it with its country and delay.
    const kcore::OutboundInfo* picked = nullptr;
    for (const auto* info : rows())
        if (!info->resting() && !info->is_selected())
            picked = info;
    ASSERT_NE(picked, nullptr);
    const QString tag = QString::fromStdString(picked->tag());
    const QRect tile = proxies->grid()->tileRect(tag);
    ASSERT_TRUE(tile.isValid());
    QTest::mouseClick(proxies->grid()->viewport(), Qt::LeftButton, {}, tile.topLeft() + QPoint(60, 36));
    ASSERT_TRUE(finish(router().go(u"/home"_s)));
    ASSERT_TRUE(shows("HomePage"));
    ASSERT_TRUE(waitUntil([&] {
        const auto inUse = container().read(activeProxyNotifierProvider);
        const auto* info = inUse.valueOrNull();
        return info && QString::fromStdString(info->tag()) == tag && isValidDelay(info->url_test_delay()) &&
               !info->ipinfo().country_code().empty();
    }, kCoreWaitMs));
    settle();
    picture(u"16_home_picked"_s);
}

} // namespace screen_map

