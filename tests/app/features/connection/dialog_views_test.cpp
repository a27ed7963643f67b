#include "core/directories/app_directories.h"
#include "core/localization/app_locale.h"
#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/proxy_links.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "features/settings/data/config_options.h"
#include "../settings/notifier_test_support.h"
#include "plugins/clipboard.h"
#include "plugins/url_launcher.h"
#include "task_probe.h"
#include "top_dialog.h"
#include "wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using C = ConfigOptions;

class FakeClipboard final : public platform::Clipboard {
public:
    QCoro::Task<std::optional<QString>> text() override { co_return content; }
    QCoro::Task<void> setText(QString value) override {
        content = std::move(value);
        co_return;
    }
    std::optional<QString> content;
};

class FakeLauncher final : public platform::UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl) override { co_return true; }
    QCoro::Task<bool> launch(QUrl url, platform::LaunchMode) override {
        opened.append(url);
        co_return true;
    }
    QList<QUrl> opened;
};

using optionstest::RecordingMessenger;

// The real views over an offscreen window, with a fake clipboard, link opener and toasts.
class DialogViewsTest : public ::testing::Test {
protected:
    DialogViewsTest() {
        messengerKey->attach(&messenger);
        window->resize(800, 600);
        window->show();
        host = new DialogHost(container, appDialogViews(container), window.get());
    }

    void screenshot(QWidget* view, const char* name) {
        if (const QString dir = qEnvironmentVariable("QUILLMARSH_SCREENSHOTS"); !dir.isEmpty())
            view->grab().save(QDir(dir).filePath(QString::fromLatin1(name) + u".png"_s));
    }
    QDialog* shown() { return testsupport::topDialog(host); }
    template <typename W> W* child(const char* name) { return testsupport::topDialogChild<W>(host, name); }
    void click(const char* name) { testsupport::clickInTopDialog(host, name, false); }
    static void settle() { QCoreApplication::processEvents(); }

    QTemporaryDir dir;
    testsupport::FakeClock clock;
    // The proxy mode: the tunnel modes offer only the LAN form of the proxy dialog.
    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>(
        QMap<QString, StoredValue>{{QStringLiteral("service-mode"), StoredValue(QStringLiteral("proxy"))}});
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    RecordingMessenger messenger;
    std::shared_ptr<AppScaffoldMessengerKey> messengerKey = std::make_shared<AppScaffoldMessengerKey>();
    platform::ProviderContainer container{
        {
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
            platform::overrideWithValue(platformFoldersProvider, PlatformFolders{dir.path(), dir.path(), dir.path()}),
            platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
            platform::overrideWithValue(appScaffoldMessengerKeyProvider, messengerKey),
            platform::overrideWithValue(platform::clipboardProvider, std::shared_ptr<platform::Clipboard>(clipboard)),
            platform::overrideWithValue(platform::urlLauncherProvider,
                                        std::shared_ptr<platform::UrlLauncher>(launcher)),
            platform::overrideWith(translationsProvider,
                                   [](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
                                       auto building = AppLocale(AppLocale::en).build();
                                       co_return co_await building;
                                   }),
        },
        clock};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    DialogHost* host = nullptr;
    DialogNotifier& dialogs() { return container.notifier(dialogNotifierProvider); }
};

// --- Error alert ---

struct AlertCase {
    const char* name;
    Presentation error;
    std::optional<QString> title;
    QString body;
    QString copied;
};

class AlertTest : public DialogViewsTest, public ::testing::WithParamInterface<AlertCase> {};

TEST_P(AlertTest, showsTitleAndBodyAndCopiesThem) {
    const AlertCase& c = GetParam();
    const auto closed = testsupport::probe(dialogs().showCustomAlertFromErr(c.error));
    ASSERT_NE(shown(), nullptr);
    screenshot(shown(), c.name);
    auto* title = child<QLabel>("title");
    EXPECT_EQ(title != nullptr, c.title.has_value());
    if (title && c.title) {
        EXPECT_EQ(title->text(), *c.title);
    }
    ASSERT_NE(child<QLabel>("body"), nullptr);
    EXPECT_EQ(child<QLabel>("body")->text(), c.body);
    EXPECT_TRUE(child<QLabel>("body")->textInteractionFlags() & Qt::TextSelectableByMouse);

    click("copy");
    ASSERT_TRUE(testsupport::waitUntil([&] { return clipboard->content.has_value(); }));
    EXPECT_EQ(clipboard->content, c.copied);
    ASSERT_EQ(messenger.toasts.size(), 1);
    EXPECT_EQ(messenger.toasts[0], std::pair(NotificationType::success, u"Copied to clipboard"_s));
    // Copying leaves it open; OK closes it.
    EXPECT_FALSE(closed->done);
    click("ok");
    EXPECT_TRUE(closed->done);
    EXPECT_EQ(shown(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Alerts, AlertTest,
    ::testing::Values(AlertCase{"alert_with_message", Presentation{u"Unexpected failure"_s, u"x"_s},
                                u"Unexpected failure"_s, u"x"_s, u"Unexpected failure\n\nx"_s},
                      AlertCase{"alert_without_message", Presentation{u"Missing privilege"_s, std::nullopt},
                                std::nullopt, u"Missing privilege"_s, u"Missing privilege"_s}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(DialogViewsTest, anAlertInPersianRunsRightToLeft) {
    const auto closed = testsupport::probe(dialogs().showCustomAlertFromErr({u"خطا"_s, u"اتصال برقرار نشد"_s}));
    ASSERT_NE(child<QLabel>("body"), nullptr);
    EXPECT_EQ(child<QLabel>("body")->layoutDirection(), Qt::RightToLeft);
    click("ok");
    EXPECT_TRUE(closed->done);

    const auto latin = testsupport::probe(dialogs().showCustomAlertFromErr({u"Error"_s, u"no route"_s}));
    EXPECT_EQ(child<QLabel>("body")->layoutDirection(), Qt::LeftToRight);
    click("ok");
    EXPECT_TRUE(latin->done);
}

// --- Consent ---

TEST_F(DialogViewsTest, consentAnswersTrueOnlyForAgree) {
    auto agreed = testsupport::probe(dialogs().showWarpLicense());
    ASSERT_NE(child<QLabel>("title"), nullptr);
    EXPECT_EQ(child<QLabel>("title")->text(), u"Cloudflare WARP consent"_s);
    screenshot(shown(), "warp_license");
    click("agree");
    ASSERT_TRUE(agreed->done);
    EXPECT_EQ(agreed->value, true);

    auto declined = testsupport::probe(dialogs().showPsiphonLicense());
    EXPECT_EQ(child<QLabel>("title")->text(), u"Psiphon license agreement"_s);
    click("decline");
    ASSERT_TRUE(declined->done);
    EXPECT_EQ(declined->value, false);

    auto dismissed = testsupport::probe(dialogs().showWarpLicense());
    QTest::keyClick(shown(), Qt::Key_Escape);
    ASSERT_TRUE(dismissed->done);
    EXPECT_EQ(dismissed->value, false);
}

TEST_F(DialogViewsTest, consentLinksAreReachedByTheKeyboardTermsFirst) {
    const auto answer = testsupport::probe(dialogs().showPsiphonLicense());
    QDialog* view = shown();
    ASSERT_NE(view, nullptr);
    QApplication::setActiveWindow(view);
    auto* terms = child<QWidget>("termsLink");
    auto* privacy = child<QWidget>("privacyLink");
    ASSERT_TRUE(terms && privacy);
    terms->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(testsupport::waitUntil([&] { return terms->hasFocus(); }));
    EXPECT_TRUE(child<QLabel>("description")->text().contains(u"color:green"_s));
    EXPECT_EQ(terms->nextInFocusChain(), privacy);

    QTest::keyClick(terms, Qt::Key_Return);
    QTest::keyClick(privacy, Qt::Key_Space);
    ASSERT_TRUE(testsupport::waitUntil([&] { return launcher->opened.size() == 2; }));
    EXPECT_EQ(launcher->opened[0].path(), u"/en/license.html"_s);
    EXPECT_EQ(launcher->opened[1].path(), u"/en/privacy.html"_s);
    EXPECT_FALSE(answer->done);
    click("decline");
    EXPECT_TRUE(answer->done);
}

TEST_F(DialogViewsTest, withoutARootNavigatorNothingIsShown) {
    window.reset();
    const auto consent = testsupport::probe(dialogs().showWarpLicense());
    EXPECT_TRUE(consent->done);
    EXPECT_EQ(consent->value, false);
    EXPECT_TRUE(testsupport::probe(dialogs().showCustomAlertFromErr({u"t"_s, std::nullopt}))->done);
    EXPECT_TRUE(testsupport::probe(dialogs().showLocalProxy())->done);
}

// --- Local proxy ---

TEST_F(DialogViewsTest, dontShowAgainStoresTheNegation) {
    const auto closed = testsupport::probe(dialogs().showLocalProxy());
    screenshot(shown(), "local_proxy");
    auto* box = child<QCheckBox>("dontShowAgain");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    box->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return container.read(C::hideLocalProxyOnPick); }));
    EXPECT_TRUE(box->isChecked());
    box->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !container.read(C::hideLocalProxyOnPick); }));
    EXPECT_FALSE(box->isChecked());
    click("close");
    EXPECT_TRUE(closed->done);
}

TEST_F(DialogViewsTest, setPasswordKeepsAStoredPasswordAndTheLinksFollow) {
    auto storing = testsupport::probe(container.notifier(C::lanSharingPassword).update(u"p@ss word"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return storing->done; }));
    const auto closed = testsupport::probe(dialogs().showLocalProxy());
    EXPECT_TRUE(child<QWidget>("noPasswordBar")->isVisibleTo(shown()));

    click("setPassword");
    ASSERT_TRUE(testsupport::waitUntil([&] { return container.read(C::localProxyAuth); }));
    EXPECT_EQ(container.read(C::lanSharingPassword), u"p@ss word"_s);
    EXPECT_FALSE(child<QWidget>("noPasswordBar")->isVisibleTo(shown()));
    auto* passwordTile = child<QPushButton>("passwordTile");
    EXPECT_TRUE(passwordTile->text().endsWith(u"••••••••"_s));

    auto* menu = child<QToolButton>("copyLink")->menu();
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions())
        if (action->objectName() == u"copyFullLink"_s)
            action->trigger();
    ASSERT_TRUE(testsupport::waitUntil([&] { return clipboard->content.has_value(); }));
    EXPECT_EQ(clipboard->content, u"socks://korvane:p%40ss%20word@127.0.0.1:12334#Localhost only"_s);
    click("close");
    EXPECT_TRUE(closed->done);
}

TEST_F(DialogViewsTest, setPasswordMakesOneWhenNoneIsStored) {
    const auto closed = testsupport::probe(dialogs().showLocalProxy());
    click("setPassword");
    ASSERT_TRUE(testsupport::waitUntil([&] { return container.read(C::localProxyAuth); }));
    EXPECT_FALSE(container.read(C::lanSharingPassword).isEmpty());
    click("close");
    EXPECT_TRUE(closed->done);
}

TEST_F(DialogViewsTest, thePortEditorStoresOnlyPortsFrom1024To65535) {
    const auto closed = testsupport::probe(dialogs().showLocalProxy());
    click("editPort");
    auto* field = child<QLineEdit>("field");
    ASSERT_NE(field, nullptr);
    for (const QString& rejected : {u"1023"_s, u"65536"_s, QString()}) {
        field->setText(rejected);
        EXPECT_FALSE(child<QToolButton>("save")->isEnabled()) << rejected.toStdString();
        EXPECT_EQ(child<QLabel>("error")->text(), u"Use a port from 1024 to 65535"_s);
    }
    // Only digits can be typed.
    field->clear();
    QTest::keyClicks(field, u"0a2-080"_s);
    EXPECT_EQ(field->text(), u"02080"_s);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return container.read(C::mixedPort) == 2080; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return child<QWidget>("portEditor") == nullptr; }));
    EXPECT_TRUE(child<QPushButton>("portTile")->text().endsWith(u"2080"_s));
    click("close");
    EXPECT_TRUE(closed->done);
}

TEST_F(DialogViewsTest, thePasswordEditorStoresTheTrimmedTextAndRemoveKeepsIt) {
    auto storing = testsupport::probe(container.notifier(C::localProxyAuth).update(true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return storing->done; }));
    const auto closed = testsupport::probe(dialogs().showLocalProxy());
    click("setPassword");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !container.read(C::lanSharingPassword).isEmpty(); }));
    click("editPassword");
    auto* field = child<QLineEdit>("field");
    ASSERT_NE(field, nullptr);
    field->setText(u"  abc  "_s);
    EXPECT_FALSE(child<QToolButton>("save")->isEnabled());
    EXPECT_EQ(child<QLabel>("error")->text(), u"At least 4 characters"_s);
    field->setText(u"  abcd  "_s);
    click("save");
    ASSERT_TRUE(testsupport::waitUntil([&] { return container.read(C::lanSharingPassword) == u"abcd"_s; }));

    ASSERT_TRUE(testsupport::waitUntil([&] { return child<QWidget>("passwordEditor") == nullptr; }));
    click("editPassword");
    click("remove");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !container.read(C::localProxyAuth); }));
    EXPECT_EQ(container.read(C::lanSharingPassword), u"abcd"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return child<QWidget>("noPasswordBar")->isVisibleTo(shown()); }));
    click("close");
    EXPECT_TRUE(closed->done);
}

struct LinkCase {
    const char* name;
    QString password;
    QString full;
    QString telegram;
};

class ProxyLinksTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ProxyLinksTest, encodesThePassword) {
    const auto& c = GetParam();
    EXPECT_EQ(proxy_links::fullLink(u"127.0.0.1"_s, 12334, c.password, u"Localhost only"_s), c.full);
    EXPECT_EQ(proxy_links::telegramLink(u"127.0.0.1"_s, 12334, c.password), c.telegram);
}

INSTANTIATE_TEST_SUITE_P(
    Links, ProxyLinksTest,
    ::testing::Values(LinkCase{"noPassword", QString(), u"socks://127.0.0.1:12334#Localhost only"_s,
                               u"tg://socks?server=127.0.0.1&port=12334"_s},
                      LinkCase{"reservedCharacters", u"a@b:c d"_s,
                               u"socks://korvane:a%40b%3Ac%20d@127.0.0.1:12334#Localhost only"_s,
                               u"tg://socks?server=127.0.0.1&port=12334&user=korvane&pass=a%40b%3Ac+d"_s},
                      LinkCase{"keptMarks", u"x-_.!~*'()"_s,
                               u"socks://korvane:x-_.!~*'()@127.0.0.1:12334#Localhost only"_s,
                               u"tg://socks?server=127.0.0.1&port=12334&user=korvane&pass=x-_.%21~%2A%27%28%29"_s}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
