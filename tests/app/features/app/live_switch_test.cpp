// Every page follows a change of language and of theme at once: after both change while the page is shown, its
// texts and its picture are those of the same page built afresh in the new language and theme. The whole App with
// its real pages on the stand-in core, from an empty home folder; each page is switched from English in the light
// theme to Persian in the dark one and back. With QUILLMARSH_SCREENSHOTS set, the pictures of the shown and the fresh
// page of each step go to live_* there.

#include "core/localization/locale_preferences.h"
#include "core/localization/translations_provider.h"
#include "core/preferences/preferences.h"
#include "core/router/adaptive_layout/my_adaptive_layout.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/theme/app_theme_mode.h"
#include "core/theme/theme_preferences.h"
#include "core/widget/native_splash.h"
#include "fake_window.h"
#include "features/app/app.h"
#include "features/app/app_pages.h"
#include "features/intro/intro_actions.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/system_tray/system_tray.h"
#include "features/window/window_manager.h"
#include "fake_http_server.h"
#include "finish_task.h"
#include "gen/translations.h"
#include "private_home.h"
#include "router/router.h"
#include "standin_app_run.h"
#include "wait.h"
#include "widgets/router_view.h"

#include <QAbstractButton>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::waitUntil;

// Named: the suite is a unity build.
namespace live_switch {

constexpr int kCoreWaitMs = 60000;

struct Look {
    AppLocale locale;
    AppThemeMode theme;
    const char* name;
};

// The texts a page shows, in the order of its widgets: labels, buttons, fields (text and placeholder), group
// titles, the entries of its menus and the tool tips of what is shown.
QStringList shownTexts(QWidget* root) {
    QStringList texts;
    const auto add = [&texts](const QWidget* widget, const QString& text) {
        if (!text.isEmpty())
            texts << QString::fromLatin1(widget->metaObject()->className()) + u": "_s + text;
    };
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            for (const QAction* action : menu->actions())
                if (action->isVisible())
                    add(menu, action->text());
            continue;
        }
        if (!widget->isVisibleTo(root))
            continue;
        add(widget, widget->toolTip());
        if (auto* label = qobject_cast<QLabel*>(widget))
            add(widget, label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            add(widget, button->text());
        else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            add(widget, field->text());
            add(widget, field->placeholderText());
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
            add(widget, edit->placeholderText());
        else if (auto* edit = qobject_cast<QTextEdit*>(widget))
            add(widget, edit->placeholderText());
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            add(widget, group->title());
    }
    return texts;
}

// The share of pixels whose colour differs clearly (a channel by more than 40), and a picture marking them.
double differingShare(const QImage& a, const QImage& b, QImage& marks) {
    if (a.size() != b.size())
        return 1.0;
    marks = QImage(a.size(), QImage::Format_RGB32);
    marks.fill(Qt::white);
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) > 40 || std::abs(p.green() - q.green()) > 40 ||
                std::abs(p.blue() - q.blue()) > 40) {
                ++differing;
                marks.setPixelColor(x, y, Qt::red);
            }
        }
    return double(differing) / (double(a.width()) * a.height());
}

class LiveSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        run = std::make_unique<testsupport::StandinAppRun>(
            qEnvironmentVariable("QUILLMARSH_BIN_DIR"), testsupport::FakeHttpServer::unusedPort(),
            std::vector<platform::Override>{
                platform::overrideWithValue(windowManagerProvider, std::shared_ptr<WindowManager>(window)),
                platform::overrideWithValue(systemTrayProvider, std::shared_ptr<SystemTray>(tray)),
                platform::overrideWithValue(geolocationUrlProvider, server.url(u"/geoip/"_s))});
        testsupport::finish(run->start(), kCoreWaitMs);
        App::setAnimationsEnabled(false);
    }
    void TearDown() override {
        activeFollowed = {};
        app.reset();
        apply(english);
        if (run)
            testsupport::finish(run->stop(), kCoreWaitMs);
    }

    platform::ProviderContainer& container() { return run->container(); }
    platform::Router& router() { return *container().read(appRouterNotifierProvider); }
    QWidget* page() { return app->shell()->routerView()->currentPage(); }
    QString pageClass() { return page() ? QString::fromLatin1(page()->metaObject()->className()) : QString(); }
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    void mount(int width) {
        activeFollowed = container().listen(activeProfileProvider, [](const auto&) {});
        // No region guess: it would choose a language of its own while the test switches.
        container().read(introRunFlagsProvider)->detectionStarted = true;
        app = std::make_unique<App>(container(), splash);
        app->resize(width, 760);
        app->show();
        ASSERT_TRUE(waitUntil([&] { return router().branchCount() > 0 && page(); }, kCoreWaitMs));
    }

    // Both changes, then the new language's texts loaded.
    void apply(const Look& look) {
        testsupport::finish(container().notifier(localePreferencesProvider).changeLocale(look.locale), kCoreWaitMs);
        testsupport::finish(container().notifier(themePreferencesProvider).changeThemeMode(look.theme), kCoreWaitMs);
        const auto expected = QCoro::waitFor(look.locale.build());
        ASSERT_TRUE(waitUntil([&] {
            const auto state = container().read(translationsProvider);
            const Translations* texts = loadedTranslations(container());
            return !state.isLoading() && texts && texts->common().start() == expected->common().start();
        }));
        settle();
    }

    // The shown page, switched to `look`, against the same page built afresh in it.
    void compareAfterSwitch(const Look& look, const QString& route) {
        apply(look);
        QWidget* shown = page();
        ASSERT_NE(shown, nullptr);
        const platform::RouteState state = router().currentStack().back().state;
        std::unique_ptr<QWidget> fresh(appPages(container())(state));
        ASSERT_NE(fresh, nullptr);
        fresh->resize(shown->size());
        fresh->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fresh.get()));
        settle();
        // Laid out alike: the fresh page took its size after a turn of the event loop.
        ASSERT_TRUE(waitUntil([&] { return fresh->size() == shown->size(); }));
        // Neither shows a focused field: focus is not what is compared.
        for (QWidget* page : {shown, fresh.get()})
            for (QWidget* child : page->findChildren<QWidget*>())
                if (child->hasFocus())
                    child->clearFocus();
        settle();

        EXPECT_EQ(shownTexts(shown), shownTexts(fresh.get())) << route.toStdString() << " in " << look.name;
        // A page that fills itself a batch at a time (the logs list) may need a few more turns on a busy machine; a
        // page that kept the old look differs for good, so the wait only ends early.
        QImage before;
        QImage after;
        QImage marks;
        double share = 1.0;
        static_cast<void>(waitUntil(
            [&] {
                before = shown->grab().toImage().convertToFormat(QImage::Format_RGB32);
                after = fresh->grab().toImage().convertToFormat(QImage::Format_RGB32);
                share = differingShare(before, after, marks);
                return share < 0.0005;
            },
            5000));
        EXPECT_LT(share, 0.0005) << route.toStdString() << " in " << look.name << ": " << share * 100
                                 << " % of the pixels differ from a fresh page";
        if (const QString dir = qEnvironmentVariable("QUILLMARSH_SCREENSHOTS"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            const QString stem = dir + u"/live_"_s + route + u"_"_s + QLatin1String(look.name) + u"_"_s +
                                 QString::number(shown->width());
            before.save(stem + u"_shown.png"_s);
            after.save(stem + u"_fresh.png"_s);
            marks.save(stem + u"_differs.png"_s);
        }
    }

    // Goes to the location, then switches there and back.
    void checkPage(const QString& location, const QString& route, const char* className) {
        SCOPED_TRACE(location.toStdString());
        ASSERT_TRUE(testsupport::finish(router().go(location), kCoreWaitMs));
        ASSERT_TRUE(waitUntil([&] { return pageClass() == QString::fromLatin1(className); }))
            << pageClass().toStdString();
        settle();
        compareAfterSwitch(persianDark, route);
        compareAfterSwitch(english, route);
    }

    const Look english{AppLocale(AppLocale::en), AppThemeMode::light, "en-light"};
    const Look persianDark{AppLocale(AppLocale::fa), AppThemeMode::dark, "fa-dark"};

    testsupport::PrivateHome home;
    testsupport::FakeHttpServer server{[](const testsupport::FakeHttpRequest&) {
        testsupport::FakeHttpResponse response;
        response.status = 404;
        return response;
    }};
    std::shared_ptr<testsupport::FakeWindowManager> window = std::make_shared<testsupport::FakeWindowManager>();
    std::shared_ptr<testsupport::FakeSystemTray> tray = std::make_shared<testsupport::FakeSystemTray>();
    std::unique_ptr<testsupport::StandinAppRun> run;
    SplashState splash;
    std::unique_ptr<App> app;
    platform::Subscription activeFollowed;
};

TEST_F(LiveSwitch, everyPageFollowsALanguageAndAThemeChangeAtOnce) {
    mount(1000);
    ASSERT_TRUE(waitUntil([&] { return pageClass() == u"IntroPage"_s; }, kCoreWaitMs));
    compareAfterSwitch(persianDark, u"intro"_s);
    compareAfterSwitch(english, u"intro"_s);
    testsupport::finish(container().notifier(Preferences::introCompleted).update(true), kCoreWaitMs);
    ASSERT_TRUE(waitUntil([&] { return pageClass() == u"HomePage"_s; }, kCoreWaitMs));
    checkPage(u"/home"_s, u"home"_s, "HomePage");

    // A stored profile: the profiles branch and the pages of a profile.
    auto repository = testsupport::finish(container().future(profileRepositoryProvider), kCoreWaitMs);
    const auto added = testsupport::finish(
        repository->addLocal(u"vless://0b1c2d3e-0000-4000-8000-000000000001@fast.example.com:443?type=tcp#Fast\n"_s)(),
        kCoreWaitMs);
    ASSERT_TRUE(added.has_value());
    ASSERT_TRUE(waitUntil([&] { return router().branchCount() == 5; }, kCoreWaitMs));

    struct Case {
        QString location;
        QString route;
        const char* className;
    };
    const std::vector<Case> cases{
        {u"/home"_s, u"home"_s, "HomePage"},
        {u"/home/proxies"_s, u"proxies"_s, "ProxiesOverviewPage"},
        {u"/profiles"_s, u"profiles"_s, "ProfilesPage"},
        {u"/profiles/profile-details/"_s + *added, u"profileDetails"_s, "ProfileDetailsPage"},
        {u"/settings"_s, u"settings"_s, "SettingsPage"},
        {u"/settings/general"_s, u"general"_s, "GeneralPage"},
        {u"/settings/routing-options"_s, u"routingOptions"_s, "RoutingOptionsPage"},
        {u"/settings/routing-options/rule/new"_s, u"rule"_s, "RulePage"},
        {u"/settings/routing-options/rule/new/generic-list/domain"_s, u"genericList"_s, "GenericListPage"},
        {u"/settings/routing-options/rule/new/package-names"_s, u"packageNames"_s, "PackageNamesPage"},
        {u"/settings/routing-options/app-list"_s, u"appList"_s, "AppListPage"},
        {u"/settings/dns-options"_s, u"dnsOptions"_s, "DnsOptionsPage"},
        {u"/settings/inbound-options"_s, u"inboundOptions"_s, "InboundOptionsPage"},
        {u"/settings/tls-tricks"_s, u"tlsTricks"_s, "TlsTricksPage"},
        {u"/settings/chain-options"_s, u"chainOptions"_s, "ChainOptionsPage"},
        {u"/logs"_s, u"logs"_s, "LogsPage"},
        {u"/about"_s, u"about"_s, "AboutPage"},
    };
    for (const Case& c : cases)
        checkPage(c.location, c.route, c.className);
}

} // namespace live_switch
