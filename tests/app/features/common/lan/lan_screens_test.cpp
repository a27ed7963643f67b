#include "async/delay.h"
#include "core/directories/app_directories.h"
#include "core/localization/app_locale.h"
#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/router/bottom_sheets/bottom_sheets_notifier.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/proxy_links.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/proxy_dialog.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "features/common/lan/local_network.h"
#include "features/log/data/lan_file_server.h"
#include "features/log/data/log_export.h"
#include "features/log/widget/download_to_phone_dialog.h"
#include "features/profile/add/phone_import_panel.h"
#include "features/profile/data/phone_import/phone_import_notifier.h"
#include "features/profile/data/phone_import/phone_import_page.h"
#include "features/profile/notifier/feature_gates.h"
#include "features/settings/data/config_options.h"
#include "features/settings/pages/inbound_options_page.h"
#include "lan_client.h"
#include "plugins/clipboard.h"
#include "screenshots.h"
#include "task_probe.h"
#include "top_dialog.h"
#include "wait.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <QBuffer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using C = ConfigOptions;

namespace {

// Answers the LAN address question with a set text, or (none set) only after a minute of the fake clock.
class FakeLanSource final : public LanAddressSource {
public:
    explicit FakeLanSource(platform::Clock& clock)
        : clock_(clock) {}
    QCoro::Task<std::optional<QString>> ask() override {
        ++asked;
        if (answer)
            co_return *answer;
        co_await platform::delay(clock_, std::chrono::minutes(1));
        co_return std::nullopt;
    }
    platform::Clock& clock_;
    std::optional<QString> answer;
    int asked = 0;
};

class FakeClipboard final : public platform::Clipboard {
public:
    QCoro::Task<std::optional<QString>> text() override { co_return content; }
    QCoro::Task<void> setText(QString value) override {
        content = std::move(value);
        co_return;
    }
    std::optional<QString> content;
};

class LanScreensTest : public ::testing::Test {
protected:
    LanScreensTest() {
        window->resize(800, 600);
        window->show();
        host = new DialogHost(container, appDialogViews(container), window.get());
    }

    QDialog* shown() { return testsupport::topDialog(host); }
    template <typename W> W* child(const char* name) { return testsupport::topDialogChild<W>(host, name); }
    void click(const char* name) { testsupport::clickInTopDialog(host, name, false); }
    void store(const auto& option, auto value) {
        auto storing = testsupport::probe(container.notifier(option).update(std::move(value)));
        ASSERT_TRUE(testsupport::waitUntil([&] { return storing->done; }));
    }
    void pictures(const QString& name) {
        for (const bool dark : {false, true}) {
            testsupport::applyTestTheme(dark);
            QCoreApplication::processEvents();
            testsupport::saveScreenshot(shown(), name + (dark ? u"_dark"_s : u"_light"_s));
        }
        testsupport::applyTestTheme(false);
    }

    QTemporaryDir dir;
    testsupport::FakeClock clock;
    std::shared_ptr<MemoryKeyValueStore> prefs = std::make_shared<MemoryKeyValueStore>();
    std::shared_ptr<FakeLanSource> lan = std::make_shared<FakeLanSource>(clock);
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    // The run's seams; a television also answers true to the device check.
    std::vector<platform::Override> overrides(bool television = false) {
        std::vector<platform::Override> list{
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(prefs)),
            platform::overrideWithValue(platformFoldersProvider, PlatformFolders{dir.path(), dir.path(), dir.path()}),
            platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
            platform::overrideWithValue(lanAddressSourceProvider, std::shared_ptr<LanAddressSource>(lan)),
            platform::overrideWithValue(platform::clipboardProvider, std::shared_ptr<platform::Clipboard>(clipboard)),
            // Servers bind the loopback address whatever LAN address was found; tests talk to them over it.
            platform::overrideWithValue(phoneImportStarterProvider,
                                        PhoneImportStarter([](const QHostAddress&, PhoneImportTexts texts) {
                                            return PhoneImportServer::start(QHostAddress::LocalHost, std::move(texts));
                                        })),
            platform::overrideWith(translationsProvider,
                                   [](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
                                       auto building = AppLocale(AppLocale::en).build();
                                       co_return co_await building;
                                   }),
        };
        if (television)
            list.push_back(platform::overrideWithValue(isAndroidTvProvider, platform::AsyncValue<bool>::data(true)));
        return list;
    }
    platform::ProviderContainer container{overrides(), clock};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    DialogHost* host = nullptr;
};

} // namespace

TEST(PhoneImportPage, escapesEveryTextAndFollowsTheLanguageAndTheState) {
    PhoneImportTexts texts;
    texts.title = u"<script>x</script>"_s;
    texts.intro = u"say \"hi\" & 'bye'"_s;
    texts.lang = u"fa"_s;
    texts.rtl = true;
    texts.sentTitle = u"Sent"_s;
    const QString page = phoneImportPage(texts, u"/123456"_s, std::nullopt, false);
    EXPECT_TRUE(page.startsWith(u"<!DOCTYPE html><html lang=\"fa\" dir=\"rtl\"><head><meta charset=\"utf-8\">"_s));
    EXPECT_FALSE(page.contains(u"<script>"_s));
    EXPECT_TRUE(page.contains(u"&lt;script&gt;x&lt;&#47;script&gt;"_s));
    EXPECT_TRUE(page.contains(u"say &quot;hi&quot; &amp; &#39;bye&#39;"_s));
    EXPECT_TRUE(page.contains(u"action=\"&#47;123456\""_s));
    EXPECT_EQ(page.count(u"class=\"step done"_s), 0);
    EXPECT_TRUE(page.contains(u"<li class=\"step active\"><span class=\"num\">3</span>"_s));

    texts.lang = u"de"_s;
    texts.rtl = false;
    const QString sent = phoneImportPage(texts, u"/123456"_s, std::nullopt, true);
    EXPECT_TRUE(sent.contains(u"dir=\"ltr\""_s));
    EXPECT_EQ(sent.count(u"<li class=\"step done\">"_s), 3);
    EXPECT_TRUE(sent.contains(u"<li class=\"step active\"><span class=\"num\">4</span>"_s));
    EXPECT_TRUE(sent.contains(u"notice ok"_s));
    EXPECT_TRUE(sent.contains(u"<form method=\"post\""_s));

    const QString failed = phoneImportPage(texts, u"/123456"_s, u"Paste a link first."_s, true);
    EXPECT_TRUE(failed.contains(u"<div class=\"notice bad\" role=\"alert\">"_s));
    EXPECT_FALSE(failed.contains(u"notice ok"_s));
}

// A file that grew after its length was announced is sent up to that length; one that shrank ends the connection
// short of it instead of passing for complete.
TEST(LanHttpServer, aStreamedBodyIsExactlyTheAnnouncedLength) {
    for (const qint64 announced : {qint64(100'000), qint64(300'000)}) {
        bool delivered = false;
        LanHttpServer server(
            [&](const LanHttpRequest&) -> HeadDecision {
                auto grown = std::make_shared<QBuffer>();
                grown->setData(QByteArray(200'000, 'g'));
                grown->open(QIODevice::ReadOnly);
                LanHttpResponse response;
                response.stream = grown;
                response.streamLength = announced;
                response.onDelivered = [&] { delivered = true; };
                return response;
            },
            [](const LanHttpRequest&, const QByteArray&) { return LanHttpResponse{}; });
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        const auto got = testsupport::exchange(server.port(), "GET /f HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(got.header("content-length"), QByteArray::number(announced));
        if (announced == 100'000) {
            EXPECT_EQ(got.body(), QByteArray(100'000, 'g'));
            EXPECT_TRUE(delivered);
        } else {
            EXPECT_LT(got.body().size(), announced);
            EXPECT_FALSE(delivered);
        }
    }
}

TEST(LanFileServer, offersTheFileOnlyToItsOwnHostAndToken) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"app\"logs.txt"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(200'000, 'x'));
    file.close();
    auto started = LanFileServer::start(QHostAddress::LocalHost, path);
    ASSERT_TRUE(started.has_value());
    auto& server = **started;
    QStringList downloads;
    QObject::connect(&server, &LanFileServer::downloaded, [&](const QString& peer) { downloads.append(peer); });
    EXPECT_EQ(server.token().size(), 24);
    const quint16 port = server.http().port();
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
    const QByteArray target = '/' + server.token().toLatin1() + "/app.txt";

    const auto got = testsupport::exchange(port, "GET " + target + " HTTP/1.1\r\n" + host);
    EXPECT_EQ(got.status(), 200);
    EXPECT_EQ(got.body().size(), 200'000);
    EXPECT_EQ(got.header("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(got.header("content-disposition"), "attachment; filename=\"applogs.txt\"");
    EXPECT_EQ(got.header("x-content-type-options"), "nosniff");
    ASSERT_TRUE(testsupport::waitUntil([&] { return downloads.size() == 1; }));

    const auto head = testsupport::exchange(port, "HEAD " + target + " HTTP/1.1\r\n" + host);
    EXPECT_EQ(head.status(), 200);
    EXPECT_TRUE(head.body().isEmpty());
    const auto post = testsupport::exchange(port, "POST " + target + " HTTP/1.1\r\n" + host);
    EXPECT_EQ(post.status(), 405);
    EXPECT_EQ(post.header("allow"), "GET, HEAD");
    EXPECT_EQ(testsupport::exchange(port, "GET /wrong/app.txt HTTP/1.1\r\n" + host).status(), 404);
    EXPECT_EQ(testsupport::exchange(port, "GET " + target + " HTTP/1.1\r\nHost: tv.local\r\n\r\n").status(), 404);
    server.http().setPeerAddressOf([](const QTcpSocket&) { return QHostAddress(u"8.8.8.8"_s); });
    EXPECT_EQ(testsupport::exchange(port, "GET " + target + " HTTP/1.1\r\n" + host).status(), 404);
    EXPECT_EQ(downloads.size(), 1);
    EXPECT_EQ(LanFileServer::contentTypeOf(u"a.ZIP"_s), "application/zip");
    EXPECT_EQ(LanFileServer::contentTypeOf(u"a.bin"_s), "application/octet-stream");
}

TEST_F(LanScreensTest, findLanIpGivesUpAfterTenSeconds) {
    const auto found = testsupport::probe(findLanIp(lan, clock));
    QCoreApplication::processEvents();
    EXPECT_FALSE(found->done);
    clock.advance(std::chrono::seconds(10));
    ASSERT_TRUE(testsupport::waitUntil([&] { return found->done; }));
    ASSERT_TRUE(found->value.has_value());
    EXPECT_FALSE(found->value->has_value());
    // The late answer is dropped.
    clock.advance(std::chrono::minutes(1));
    lan->answer = u"not an address"_s;
    const auto garbled = testsupport::probe(findLanIp(lan, clock));
    ASSERT_TRUE(testsupport::waitUntil([&] { return garbled->done; }));
    EXPECT_FALSE(garbled->value->has_value());
}

TEST_F(LanScreensTest, theLanFormShowsTheQrCodeOnlyWithALanAddress) {
    lan->answer = u"127.0.0.1"_s;
    store(C::serviceMode, ServiceMode::proxy);
    store(C::lanSharingPassword, u"p@ss:w d"_s);
    const auto closed = testsupport::probe(container.notifier(dialogNotifierProvider).showLanSharingQr());
    ASSERT_TRUE(testsupport::waitUntil([&] { return child<QWidget>("noLocalNetwork") != nullptr; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return child<QWidget>("noLocalNetwork")->isVisibleTo(shown()); }));
    EXPECT_TRUE(child<QPushButton>("hostTile")->text().endsWith(u"127.0.0.1"_s));
    EXPECT_EQ(child<QWidget>("lanQr"), nullptr);
    // Sharing is off: the body is inert and the copy button hidden.
    EXPECT_FALSE(child<QWidget>("lanBody")->isEnabled());
    EXPECT_FALSE(child<QToolButton>("copyLink")->isVisibleTo(shown()));
    EXPECT_TRUE(child<QPushButton>("passwordTile")->text().endsWith(u"••••••••"_s));
    click("close");
    ASSERT_TRUE(closed->done);

    lan->answer = u"192.168.1.5"_s;
    store(C::lanSharingPassword, QString());
    const auto again = testsupport::probe(container.notifier(dialogNotifierProvider).showLanSharingQr());
    ASSERT_TRUE(testsupport::waitUntil([&] { return child<QWidget>("lanQr") != nullptr; }));
    EXPECT_TRUE(child<QWidget>("thisDevice")->isVisibleTo(shown()));
    pictures(u"lan_sharing_off"_s);
    // Turning sharing on without a password makes one first.
    click("turnOnSharing");
    ASSERT_TRUE(testsupport::waitUntil([&] { return container.read(C::allowConnectionFromLan); }));
    const QString password = container.read(C::lanSharingPassword);
    EXPECT_GE(password.size(), 8);
    ASSERT_TRUE(testsupport::waitUntil([&] { return child<QWidget>("lanBody")->isEnabled(); }));
    EXPECT_TRUE(child<QToolButton>("copyLink")->isVisibleTo(shown()));
    pictures(u"lan_sharing_on"_s);
    for (QAction* action : child<QToolButton>("copyLink")->menu()->actions())
        if (action->objectName() == u"copyTelegramLink"_s)
            action->trigger();
    ASSERT_TRUE(testsupport::waitUntil([&] { return clipboard->content.has_value(); }));
    EXPECT_EQ(clipboard->content, proxy_links::telegramLink(u"192.168.1.5"_s, 12338, password));
    EXPECT_EQ(proxy_links::lanQrText(u"192.168.1.5"_s, 12338, u"a b"_s),
              u"#profile-title: LAN only\nsocks://korvane:a%20b@192.168.1.5:12338#LAN only"_s);

    // The local form, then back: the LAN form is built anew and asks again.
    const int asked = lan->asked;
    click("thisDevice");
    ASSERT_TRUE(testsupport::waitUntil([&] { return child<QWidget>("localProxyForm") != nullptr; }));
    pictures(u"local_proxy"_s);
    click("otherDevices");
    ASSERT_TRUE(testsupport::waitUntil([&] { return lan->asked == asked + 1; }));
    click("close");
    EXPECT_TRUE(again->done);
}

TEST_F(LanScreensTest, theTunnelModesOfferOnlyTheLanForm) {
    lan->answer = u"10.0.0.5"_s;
    store(C::serviceMode, ServiceMode::tun);
    const auto closed = testsupport::probe(container.notifier(dialogNotifierProvider).showLocalProxy());
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown() != nullptr; }));
    auto* dialog = qobject_cast<ProxyDialog*>(shown());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->showsOtherDevices());
    EXPECT_FALSE(child<QWidget>("thisDevice")->isVisibleTo(dialog));
    EXPECT_NE(child<QWidget>("lanSharingForm"), nullptr);
    EXPECT_FALSE(child<QWidget>("dontShowAgain")->isVisibleTo(dialog));
    store(C::serviceMode, ServiceMode::proxy);
    ASSERT_TRUE(testsupport::waitUntil([&] { return child<QWidget>("localProxyForm") != nullptr; }));
    EXPECT_TRUE(child<QWidget>("thisDevice")->isVisibleTo(dialog));
    click("close");
    EXPECT_TRUE(closed->done);
}

TEST_F(LanScreensTest, thePasswordEditorMasksUntilRevealed) {
    store(C::serviceMode, ServiceMode::systemProxy);
    store(C::localProxyAuth, true);
    store(C::lanSharingPassword, u"secret-1"_s);
    const auto closed = testsupport::probe(container.notifier(dialogNotifierProvider).showLocalProxy());
    ASSERT_TRUE(testsupport::waitUntil([&] { return child<QWidget>("editPassword") != nullptr; }));
    click("editPassword");
    auto* field = child<QLineEdit>("field");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    click("reveal");
    EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
    click("close");
    EXPECT_TRUE(closed->done);
}

TEST_F(LanScreensTest, theInboundPageOpensTheLanSharingDialog) {
    lan->answer = u"10.0.0.5"_s;
    InboundOptionsPage page(container);
    page.resize(420, 900);
    page.show();
    auto* qr = page.findChild<QToolButton*>(u"lanSharingQr"_s);
    ASSERT_NE(qr, nullptr);
    EXPECT_FALSE(qr->isVisibleTo(&page));
    store(C::allowConnectionFromLan, true);
    EXPECT_TRUE(qr->isVisibleTo(&page));
    qr->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown() != nullptr; }));
    EXPECT_NE(child<QWidget>("lanSharingForm"), nullptr);
    click("close");
}

// "Reset options" empties the password; the page's switch then makes one before it shares, as the dialog does.
TEST_F(LanScreensTest, theInboundPageSwitchNeverSharesWithoutAPassword) {
    store(C::lanSharingPassword, QString());
    InboundOptionsPage page(container);
    page.resize(420, 900);
    page.show();
    auto* row = page.findChild<QWidget*>(u"lanSharing"_s);
    ASSERT_NE(row, nullptr);
    auto* toggle = row->findChild<QCheckBox*>();
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return container.read(C::allowConnectionFromLan); }));
    EXPECT_GE(container.read(C::lanSharingPassword).size(), 8);
    // Off keeps the password.
    const QString password = container.read(C::lanSharingPassword);
    toggle->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !container.read(C::allowConnectionFromLan); }));
    EXPECT_EQ(container.read(C::lanSharingPassword), password);
}

TEST_F(LanScreensTest, thePhoneImportStateFollowsTheServer) {
    for (const QString& unusable : {u"127.0.0.1"_s, u"100.64.0.1"_s}) {
        lan->answer = unusable;
        auto watching = container.listen(phoneImportProvider, [](const auto&) {});
        ASSERT_TRUE(testsupport::waitUntil([&] { return container.read(phoneImportProvider).hasError(); }));
        try {
            container.read(phoneImportProvider).errorOrNull()->rethrow();
        } catch (const PhoneImportNoNetwork&) {
        } catch (...) {
            ADD_FAILURE() << "not the no-network failure";
        }
        watching = {};
        clock.advance(std::chrono::seconds(1));
    }
    lan->answer = u"10.0.0.5"_s;
    auto watching = container.listen(phoneImportProvider, [](const auto&) {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return container.read(phoneImportProvider).valueOrNull() != nullptr; }));
    PhoneImportServer* server = container.notifier(phoneImportProvider).server();
    ASSERT_NE(server, nullptr);
    const quint16 port = server->http().port();
    const QByteArray head = "POST /" + server->token().toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                            QByteArray::number(port) + "\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    for (const QByteArray& body : {QByteArray("link=first"), QByteArray("link=second")})
        EXPECT_EQ(testsupport::exchange(port, head + "Content-Length: " + QByteArray::number(body.size()) +
                                                  "\r\n\r\n" + body)
                      .status(),
                  303);
    auto entries = container.read(phoneImportProvider).valueOrNull()->entries;
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].text, u"first"_s);
    container.notifier(phoneImportProvider).handled(entries[0]);
    entries = container.read(phoneImportProvider).valueOrNull()->entries;
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].text, u"second"_s);
    for (int i = 0; i < PhoneImportServer::missesToLock; ++i)
        testsupport::exchange(port, "GET /x HTTP/1.1\r\n\r\n");
    const auto locked = container.read(phoneImportProvider);
    EXPECT_TRUE(locked.valueOrNull()->locked);
    EXPECT_EQ(locked.valueOrNull()->entries.size(), 1);
}

TEST_F(LanScreensTest, onATelevisionTheAddSheetShowsThePanelAndOffersWhatAPhoneSends) {
    lan->answer = u"10.0.0.5"_s;
    platform::ProviderContainer tv(overrides(true), clock);
    auto* tvHost = new DialogHost(tv, appDialogViews(tv), window.get());
    const auto sheet = testsupport::probe(tv.notifier(bottomSheetsNotifierProvider).showAddProfile());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto* top = testsupport::topDialog(tvHost);
        return top && top->findChild<QWidget*>(u"phoneQr"_s);
    }));
    for (const bool dark : {false, true}) {
        testsupport::applyTestTheme(dark);
        QCoreApplication::processEvents();
        testsupport::saveScreenshot(testsupport::topDialog(tvHost), dark ? u"phone_panel_dark"_s : u"phone_panel_light"_s);
    }
    testsupport::applyTestTheme(false);
    PhoneImportServer* server = tv.notifier(phoneImportProvider).server();
    ASSERT_NE(server, nullptr);
    const quint16 port = server->http().port();
    // A right-to-left override in what a phone sends would draw "exe.png" for "gnp.exe": the preview drops it.
    const QByteArray body = "link=vless%3A%2F%2Fphone%23%E2%80%AEgnp.exe";
    EXPECT_EQ(testsupport::exchange(port, "POST /" + server->token().toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                              QByteArray::number(port) +
                                              "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                              QByteArray::number(body.size()) + "\r\n\r\n" + body)
                  .status(),
              303);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto* top = testsupport::topDialog(tvHost);
        return top && top->objectName() == u"phoneEntryDialog"_s;
    }));
    auto* text = testsupport::topDialogChild<QLabel>(tvHost, "receivedText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), u"vless://phone#gnp.exe"_s);
    testsupport::saveScreenshot(testsupport::topDialog(tvHost), u"phone_entry"_s);
    testsupport::clickInTopDialog(tvHost, "discard", false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return tv.read(phoneImportProvider).valueOrNull()->entries.isEmpty(); }));
    testsupport::topDialog(tvHost)->reject();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->done; }));
}

TEST_F(LanScreensTest, downloadToPhoneShowsWhyWithoutANetworkAndStopsItsServerOnClose) {
    lan->answer = u"127.0.0.1"_s;
    const auto closed = testsupport::probe(container.notifier(dialogNotifierProvider).showDownloadToPhone(
        dir.filePath(u"app-logs.txt"_s)));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto* error = child<QLabel>("fileError");
        return error && error->isVisibleTo(shown());
    }));
    EXPECT_TRUE(child<QLabel>("fileError")->text().startsWith(u"This TV is not on a local network"_s));
    pictures(u"download_to_phone_no_network"_s);
    click("close");
    ASSERT_TRUE(testsupport::waitUntil([&] { return closed->done; }));
    EXPECT_EQ(closed->value, false);

    lan->answer = u"10.0.0.5"_s;
    QFile file(dir.filePath(u"app-logs.txt"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("line\n");
    file.close();
    const auto served = testsupport::probe(container.notifier(dialogNotifierProvider).showDownloadToPhone(
        dir.filePath(u"app-logs.txt"_s)));
    // 10.0.0.5 is not this machine's: binding fails and the dialog says so instead of hanging.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto* dialog = qobject_cast<DownloadToPhoneDialog*>(shown());
        return dialog && (dialog->server() || child<QLabel>("fileError")->isVisibleTo(dialog));
    }));
    click("close");
    ASSERT_TRUE(testsupport::waitUntil([&] { return served->done; }));
}

TEST_F(LanScreensTest, onATelevisionSavingALogFileOffersItToAPhone) {
    lan->answer = u"127.0.0.1"_s;
    QFile file(dir.filePath(u"app-logs.txt"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("line\n");
    file.close();
    platform::ProviderContainer tv(overrides(true), clock);
    auto* tvHost = new DialogHost(tv, appDialogViews(tv), window.get());
    const auto saved = testsupport::probe(saveFileAs(tv, file.fileName()));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return qobject_cast<DownloadToPhoneDialog*>(testsupport::topDialog(tvHost)) != nullptr;
    }));
    EXPECT_FALSE(saved->done);
    testsupport::clickInTopDialog(tvHost, "close", false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return saved->done; }));
    EXPECT_EQ(saved->value, false);

    // Without a root navigator there is nowhere to offer it: false at once, no save dialog.
    platform::ProviderContainer headless(overrides(true), clock);
    const auto unsaved = testsupport::probe(saveFileAs(headless, file.fileName()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return unsaved->done; }));
    EXPECT_EQ(unsaved->value, false);
    delete tvHost;
}
