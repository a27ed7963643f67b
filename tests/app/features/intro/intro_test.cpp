/*
 * Tests how the introduction page arrives at a region and a language, first through plain
 * functions and then through a provider container fed with fakes. A guess travels from a
 * replaceable detector, or from a local geolocation server when the detector throws, into the
 * stored region and language, which the tests read back. A region chosen by hand takes priority
 * over that path and over a later language choice. The widget tests then drive the real page, its
 * region picker and its texts, sharing run flags through the container so that detection starts
 * once.
 */
#include "core/localization/locale_preferences.h"
#include "core/localization/translations_provider.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/preferences.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/theme/widget/busy_indicator.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "fake_http_server.h"
#include "finish_task.h"
#include "flag_pictures.h"
#include "features/common/widget/general_pref_tiles.h"
#include "features/common/widget/pref_tile.h"
#include "features/intro/intro_actions.h"
#include "features/intro/region_detector.h"
#include "features/intro/widget/intro_page.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"
#include "plugins/url_launcher.h"
#include "recording_launcher.h"
#include "screenshots.h"
#include "task_probe.h"
#include "wait.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

TEST(RegionDetector, guessesTheCountryFromClockZoneAndLocale) {
    // The offset is in minutes east of UTC, so 210 is +3:30 and -180 is three hours behind. An
    // empty zone leaves the decision to offset and locale.
    struct Case {
        int offset;
        const char* zone;
        const char* locale;
        const char* expected;
    };
    // A telling zone name outranks the offset: "irst" gives IR even at 60 minutes, and
    // Asia/Kamchatka gives RU at 120. Only "CST" needs the offset to settle it. Without a zone
    // name the locale picks among the countries sharing the offset, so 270 gives IR for fa_IR but
    // AF for ps_AF, and also AF for en_US, whose country does not fit. An en_GB locale at 180 ends
    // as US, which regionLocaleOf later maps to "other" with English.
    const Case cases[] = {
        {210, "Asia/Tehran", "en_US", "IR"},
        {270, "", "fa_IR", "IR"},
        {270, "", "ps_AF", "AF"},
        {270, "", "en_US", "AF"},
        {180, "Europe/Moscow", "en_US", "RU"},              // the city list
        {180, "Russia TZ 2 Standard Time", "en_US", "RU"},  // the word rule
        {180, "", "tr_TR", "TR"},
        {180, "", "ru_RU", "RU"},
        {180, "", "en_GB", "US"},
        {-180, "America/Sao_Paulo", "en_US", "BR"},
        {0, "Europe/London", "en_GB", "US"},
        {480, "CST", "en_US", "CN"},                        // cst at +8 is China
        {-360, "CST", "en_US", "US"},                       // elsewhere it is not
        {480, "", "zh_CN", "CN"},
        {480, "", "ru_RU", "RU"},                           // a locale country among the candidates
        {-180, "", "pt_PT", "BR"},                          // the language's country among the candidates
        {270, "Asia/Kabul", "en_US", "AF"},
        {60, "irst", "en_US", "IR"},
        {120, "Asia/Kamchatka", "en", "RU"},
    };
    // The inputs are streamed into the message because the rows share one assertion; without them
    // a failure would not show which row broke.
    for (const auto& c : cases)
        EXPECT_EQ(detectCountry(c.offset, {QString::fromLatin1(c.zone)}, QString::fromLatin1(c.locale)),
                  QString::fromLatin1(c.expected))
            << c.offset << " " << c.zone << " " << c.locale;
    // The abbreviation is tried when the id says nothing.
    EXPECT_EQ(detectCountry(180, {u"Etc/GMT-3"_s, u"MSK"_s}, u"en_US"_s), u"RU"_s);
}

TEST(RegionDetector, localePartsAndRegions) {
    // Both separators are accepted, a script part such as Hans is skipped and an encoding suffix
    // such as .UTF-8 is dropped. A missing country stays nullopt, while an empty locale falls back
    // to English as its language.
    EXPECT_EQ(parseLocale(u"zh-Hans-CN"_s).language, u"zh"_s);
    EXPECT_EQ(parseLocale(u"zh-Hans-CN"_s).country, u"CN"_s);
    EXPECT_EQ(parseLocale(u"en"_s).country, std::nullopt);
    EXPECT_EQ(parseLocale(u"de_DE.UTF-8"_s).country, u"DE"_s);
    EXPECT_EQ(parseLocale(QString()).language, u"en"_s);

    // Country codes match in either case. A country without a region of its own, and an empty
    // code, both give "other" with English, so the caller gets a usable pair either way.
    EXPECT_EQ(regionLocaleOf(u"ir"_s), (RegionLocale{Region::ir, AppLocale::fa}));
    EXPECT_EQ(regionLocaleOf(u"AF"_s), (RegionLocale{Region::af, AppLocale::fa}));
    EXPECT_EQ(regionLocaleOf(u"BR"_s), (RegionLocale{Region::br, AppLocale::ptBr}));
    EXPECT_EQ(regionLocaleOf(u"US"_s), (RegionLocale{Region::other, AppLocale::en}));
    EXPECT_EQ(regionLocaleOf(QString()), (RegionLocale{Region::other, AppLocale::en}));

    // The second argument is the current region. Persian belongs to both ir and af, so af is kept,
    // but tr does not fit and becomes ir. German has no region, and nullopt tells the caller to
    // leave the current one alone.
    EXPECT_EQ(regionForLocale(AppLocale::fa, Region::af), Region::af);
    EXPECT_EQ(regionForLocale(AppLocale::fa, Region::tr), Region::ir);
    EXPECT_EQ(regionForLocale(AppLocale::ps, Region::ir), Region::af);
    EXPECT_EQ(regionForLocale(AppLocale::id, Region::ir), Region::id);
    EXPECT_EQ(regionForLocale(AppLocale::de, Region::ru), std::nullopt);

    // The size is compared with AppLocale::count, so a locale added to the enum but not to this
    // order fails here. It is an ASSERT because the indexing below relies on the length.
    const auto& order = localeOrder();
    ASSERT_EQ(order.size(), AppLocale::count);
    EXPECT_EQ(order[0], AppLocale::en);
    EXPECT_EQ(order[1], AppLocale::fa);
    EXPECT_EQ(order[2], AppLocale::am);
    EXPECT_EQ(order.last(), AppLocale::zhTw);
}

using testsupport::RecordingLauncher;

// Each test gets a fresh container and store, so no stored choice or run flag carries over from
// one test to the next.
class Intro : public ::testing::Test {
protected:
    Intro() { BusyIndicator::setAnimated(false); }

    Region region() { return container.read(ConfigOptions::region); }
    AppLocale language() { return container.read(localePreferencesProvider); }
    // Starts the detection and waits until the task has finished, so that region() and language()
    // can be read straight after. The ASSERT ends only this helper on a timeout; the calling test
    // goes on to its own checks.
    void autoSelect() {
        const auto done = testsupport::probe(intro::autoSelectRegion(container));
        ASSERT_TRUE(testsupport::waitUntil([&] { return done->done; }));
    }

    // The fakes are declared before the container because its overrides point to them or capture
    // this. Members are destroyed in reverse order, so the container goes first and does not
    // outlive what it refers to.
    testsupport::FakeClock clock;
    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    // The override below calls this member anew on each detection, so a test can assign another
    // function between two autoSelect() calls without rebuilding the container.
    std::function<QString()> detector = [] { return u"IR"_s; };
    // The service answers TR while the default detector answers IR, so the resulting region shows
    // which of the two sources was used.
    testsupport::FakeHttpServer geo{[](const testsupport::FakeHttpRequest&) {
        testsupport::FakeHttpResponse answer;
        answer.headers = {{"content-type", "application/json"}};
        answer.body = R"({"ip":"127.0.0.1","country_code":"TR"})";
        return answer;
    }};
    // The store is passed in as an already loaded value, so reads of preferences do not have to
    // wait for a load to finish.
    platform::ProviderContainer container{
        {
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
            platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
            platform::overrideWithValue(platform::urlLauncherProvider,
                                        std::shared_ptr<platform::UrlLauncher>(launcher)),
            platform::overrideWith(countryDetectorProvider,
                                   [this](platform::Ref&) -> std::function<QString()> { return [this] { return detector(); }; }),
            platform::overrideWith(geolocationUrlProvider, [this](platform::Ref&) { return geo.url(u"/geoip/"_s); }),
            platform::overrideWith(translationsProvider,
                                   [](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
                                       // English is built whatever language is selected, so texts
                                       // in this fixture do not follow the language. The
                                       // IntroLanguage test leaves this override out in order to
                                       // check that they do.
                                       auto building = AppLocale(AppLocale::en).build();
                                       co_return co_await building;
                                   }),
        },
        clock};
};

TEST_F(Intro, theClockGuessAppliesRegionAndLanguageWithoutAskingTheNetwork) {
    detector = [] { return u"US"_s; };
    autoSelect();
    EXPECT_EQ(region(), Region::other);
    EXPECT_EQ(language(), AppLocale::en);
    EXPECT_EQ(geo.requestCount(), 0); // "US" is an answer, not a failure

    // A later guess may replace an earlier one, because neither region was chosen by hand. IR
    // brings Persian along with the region.
    detector = [] { return u"IR"_s; };
    autoSelect();
    EXPECT_EQ(region(), Region::ir);
    EXPECT_EQ(language(), AppLocale::fa);
}

TEST_F(Intro, aFailedGuessAsksTheGeolocationServiceAsWritten) {
    // An exception, not an unusual country, is what sends the detection to the network. The
    // reply's country_code TR then goes through the same mapping to a region and a language.
    detector = []() -> QString { throw std::runtime_error("no time zone"); };
    autoSelect();
    ASSERT_EQ(geo.requestCount(), 1);
    const auto& request = geo.requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/geoip/");
    EXPECT_EQ(request.header("user-agent"),
              QByteArray("Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:123.0) Gecko/20100101 Firefox/123.0"));
    EXPECT_EQ(region(), Region::tr);
    EXPECT_EQ(language(), AppLocale::tr);

    // A failing service changes nothing and throws nothing.
    geo.setHandler([](const testsupport::FakeHttpRequest&) {
        testsupport::FakeHttpResponse unavailable;
        unavailable.status = 404;
        return unavailable;
    });
    // The region is still tr from the successful call above, so an unchanged value shows that the
    // 404 neither reset it nor applied a default. The wait in autoSelect() also needs the task to
    // finish despite the failure.
    autoSelect();
    EXPECT_EQ(region(), Region::tr);
}

TEST_F(Intro, aRegionPickedByHandWins) {
    // The default detector still answers IR, which would give ir and Persian. After the choice by
    // hand the region stays cn and the language is not touched either, so the guess is dropped as
    // a whole.
    const auto picked = testsupport::probe(intro::chooseRegion(container, Region::cn));
    ASSERT_TRUE(testsupport::waitUntil([&] { return picked->done; }));
    autoSelect();
    EXPECT_EQ(region(), Region::cn);
    EXPECT_EQ(language(), AppLocale::en); // nothing of the guess is applied

    // Russian would normally bring the region ru, but following a language also respects the
    // choice made by hand.
    const auto followed = testsupport::probe(intro::followLanguage(container, AppLocale::ru));
    ASSERT_TRUE(testsupport::waitUntil([&] { return followed->done; }));
    EXPECT_EQ(region(), Region::cn);
}

TEST_F(Intro, aChosenLanguageBringsItsRegion) {
    const auto first = testsupport::probe(intro::followLanguage(container, AppLocale::fa));
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->done; }));
    EXPECT_EQ(region(), Region::ir);
    // German has no region of its own, so the ir set by the Persian choice stays instead of
    // falling back to "other".
    const auto german = testsupport::probe(intro::followLanguage(container, AppLocale::de));
    ASSERT_TRUE(testsupport::waitUntil([&] { return german->done; }));
    EXPECT_EQ(region(), Region::ir);
}

TEST_F(Intro, startTwiceStoresOnceAndThePageShowsItsParts) {
    detector = [] { return u"US"_s; };
    // Both pages use the fixture's container and so share its run flags; the second page finds
    // detection already started. The two widths cover the wide and the narrow layout.
    for (const bool dark : {false, true}) {
        testsupport::applyTestTheme(dark);
        IntroPage page(container);
        page.resize(dark ? 420 : 900, 760);
        page.show();
        testsupport::readyForPicture(&page);
        testsupport::saveScreenshot(&page, dark ? u"intro-dark-mobile"_s : u"intro-light-desktop"_s);
    }
    // The theme outlives the pages and the last pass left it dark, so it is set back before the
    // page used for the clicks.
    testsupport::applyTestTheme(false);

    IntroPage page(container);
    page.show();
    // Only the first page of the run started the detection.
    EXPECT_TRUE(container.read(introRunFlagsProvider)->detectionStarted);
    auto* start = page.findChild<QPushButton*>(u"start"_s);
    ASSERT_NE(start, nullptr);
    // There is no wait between the clicks, so the second one reaches the page right behind the
    // first. The start must still complete, and the busy indicator must stay visible afterwards.
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return container.read(Preferences::introCompleted); }));
    EXPECT_TRUE(page.findChild<BusyIndicator*>(u"starting"_s)->isVisible());

    // The privacy button opens its page.
    QTest::mouseClick(page.findChild<QPushButton*>(u"privacy"_s), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !launcher->opened.isEmpty(); }));
    // Only the fragment is compared, so the test does not depend on the rest of the address.
    EXPECT_EQ(launcher->opened.front().fragment(), u"privacy"_s);
}

TEST_F(Intro, theRegionTileOpensThePickerWithFlags) {
    auto window = std::make_unique<QWidget>();
    window->resize(900, 760);
    // The host and the page are given the window as parent, which deletes them. The window is a
    // local, so it is gone before the fixture's container, which both of them use.
    auto* host = new DialogHost(container, appDialogViews(container), window.get());
    auto* page = new IntroPage(container, window.get());
    page->resize(900, 760);
    window->show();
    QTest::mouseClick(page->findChild<QAbstractButton*>(u"regionTile"_s), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !host->openViews().isEmpty(); }));
    QDialog* picker = host->openViews().last();
    // Options are named by their position in the region list, so option1 is the second entry, cn.
    auto* china = picker->findChild<QRadioButton*>(u"option1"_s);
    ASSERT_NE(china, nullptr);
    // The flag pictures of home and the proxies, in the order ir, cn, ru, af, id, tr, br.
    int option = 0;
    for (const char* code : {"ir", "cn", "ru", "af", "id", "tr", "br"}) {
        auto* row = picker->findChild<QRadioButton*>(u"option%1"_s.arg(option++));
        ASSERT_NE(row, nullptr) << code;
        EXPECT_TRUE(testsupport::showsFlagPicture(row->icon(), QString::fromLatin1(code), row->iconSize().width()));
    }
    EXPECT_TRUE(picker->findChild<QRadioButton*>(u"option7"_s)->icon().isNull()); // other: no flag
    testsupport::saveScreenshot(picker, u"dialog-setting-picker-region-light"_s);
    // The click lands near the left edge at half height, where the round mark is. A radio button
    // reacts only over its mark and label, and the centre of a wide row can lie outside both.
    QTest::mouseClick(china, Qt::LeftButton, {}, QPoint(12, china->height() / 2));
    ASSERT_TRUE(testsupport::waitUntil([&] { return region() == Region::cn; }));
    // Choosing in the picker must count as a choice by hand; without this flag a guess that
    // finishes later could overwrite it.
    EXPECT_TRUE(container.read(introRunFlagsProvider)->regionChosenByHand);
    // The tile shows the chosen country's flag view; "other" shows none.
    auto* flag = page->findChild<QAbstractButton*>(u"regionTile"_s)->findChild<IPCountryFlag*>(u"flag"_s);
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->countryCode(), u"cn"_s);
    EXPECT_TRUE(flag->isVisible());
    // The region is changed through its notifier and not through the tile, so the flag view must
    // follow the stored value. The same pointer is checked again, which means the tile has to hide
    // its view and not replace it.
    testsupport::finish(container.notifier(ConfigOptions::region).update(Region::other), 5000);
    EXPECT_FALSE(flag->isVisible());
}


// A language chosen on the page loads its texts after the choice is stored; the page and its tiles follow them.
TEST(IntroLanguage, thePageFollowsALanguageChosenOnIt) {
    BusyIndicator::setAnimated(false);
    testsupport::FakeClock clock;
    auto store = std::make_shared<MemoryKeyValueStore>();
    // Translations are not overridden here, so the real provider loads them for the chosen
    // language. The country detector is not replaced either, which is why the flag below has to be
    // set before the page exists.
    platform::ProviderContainer container{
        {platform::overrideWithValue(sharedPreferencesProvider,
                                     platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
         platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock))},
        clock};
    container.read(introRunFlagsProvider)->detectionStarted = true; // no region guess here
    IntroPage page(container);
    page.resize(500, 760);
    page.show();
    // Each tile has its own label called "title", so the search starts from the tile. The text is
    // read at the time of the call and therefore reflects the language then shown.
    const auto titleOf = [&page](const char* tile) {
        return page.findChild<QWidget*>(QString::fromLatin1(tile))->findChild<QLabel*>(u"title"_s)->text();
    };
    auto* banner = page.findChild<QLabel*>(u"banner"_s);
    // Waiting for the English banner first makes sure the initial load is over, so the Persian
    // text seen later can only come from the change of language.
    ASSERT_TRUE(testsupport::waitUntil([&] { return banner->text() == u"All you need for an unrestricted internet"_s; }));

    // What the language tile does with a choice: store it, then let the region follow.
    const auto stored = testsupport::probe(container.notifier(localePreferencesProvider).changeLocale(AppLocale::fa));
    ASSERT_TRUE(testsupport::waitUntil([&] { return stored->done; }));
    const auto followed = testsupport::probe(intro::followLanguage(container, AppLocale::fa));
    // The expected texts are built separately from the page. The wait then needs both the finished
    // task and the new banner, because the texts arrive some time after the choice is stored.
    const auto persian = QCoro::waitFor(AppLocale(AppLocale::fa).build());
    ASSERT_TRUE(testsupport::waitUntil([&] { return followed->done && banner->text() == persian->intro().banner(); }));
    // The subtitle names Iran because following Persian moved the region to ir; this checks the
    // region and its translation together.
    EXPECT_EQ(page.findChild<PrefTile*>(u"regionTile"_s)->subtitle(), persian->pages().settings().routing().regions().ir());
    EXPECT_EQ(page.findChild<QPushButton*>(u"start"_s)->text(), persian->common().start());
    EXPECT_EQ(page.findChild<QPushButton*>(u"privacy"_s)->text(), persian->pages().about().privacyPolicy());
    EXPECT_EQ(titleOf("localeTile"), persian->pages().settings().general().locale_());
    EXPECT_EQ(titleOf("analyticsTile"), persian->pages().settings().general().enableAnalytics());
    EXPECT_EQ(titleOf("regionTile"), persian->pages().settings().routing().region());
    EXPECT_TRUE(page.findChild<QLabel*>(u"terms"_s)->text().contains(persian->pages().about().termsAndConditions()));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft); // what the app does for Persian
    // The event loop runs briefly so that the mirrored layout is applied before the picture is
    // taken.
    QTest::qWait(20);
    testsupport::saveScreenshot(&page, u"intro-persian-mobile"_s);
    // The direction belongs to the whole application, so it is put back for the tests that run
    // after this one.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace
