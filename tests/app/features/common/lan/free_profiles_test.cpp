// The list of free profiles: the document and its limits, the region filter, the override an entry adds, the
// download (core first, then the client's own HTTP client, from a loopback server) and the list on the sheet.

#include "../../profile/ui/profiles_ui_fixture.h"
#include "core/http_client/http_client_provider.h"
#include "core/localization/app_locale.h"
#include "core/localization/locale_preferences.h"
#include "core/router/bottom_sheets/bottom_sheets_notifier.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/widget/progress_ring.h"
#include "fake_http_server.h"
#include "features/common/widget/shared_views.h"
#include "features/profile/add/free_btns.h"
#include "features/profile/add/free_btns_layout.h"
#include "features/profile/data/profile_parser_provider.h"
#include "features/profile/model/free_profile.h"
#include "features/profile/notifier/add_profile_notifier.h"
#include "features/profile/notifier/feature_gates.h"
#include "features/profile/notifier/free_profiles_notifier.h"
#include "features/settings/data/config_options.h"
#include "screenshots.h"
#include "top_dialog.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTest>

using namespace profiles_ui_test;

namespace {

// An empty region list means every region. Features left out stay absent, which differs from an
// empty list. The link ends in the lower-case title with dashes, so "Open Relay" gives
// "open-relay" and each sample title has its own link.
FreeProfile entry(QStringList region, const QString& title, std::optional<QStringList> features = std::nullopt) {
    FreeProfile profile;
    profile.region = std::move(region);
    profile.title = {title, u"رایگان "_s + title};
    profile.sublink = u"https://sub.example.net/free/"_s + title.toLower().replace(u' ', u'-');
    profile.tags = {{u"Fast"_s, u"No sign-up"_s, u"Shared"_s}, {u"سریع"_s, u"بدون ثبت‌نام"_s}};
    profile.consent = {u"By continuing you accept the [terms](https://example.net/terms) of **"_s + title + u"**."_s,
                       u"با ادامه، [شرایط](https://example.net/terms) را می‌پذیرید."_s};
    profile.neededFeatures = std::move(features);
    return profile;
}

// What the maker's document holds on a typical day.
FreeProfilesModel sampleDocument() {
    // Tests pick these entries by position and count on the regions: "ir" matches three entries
    // with the one for every region, "cn" matches two, and an unlisted region one. "teleport" is a
    // feature the client does not know.
    return {{
        entry({}, u"Open Relay"_s),
        entry({u"ir"_s}, u"Persian Gulf Mirror"_s, QStringList{u"warp_over_proxies"_s, u"fragment"_s}),
        entry({u"cn"_s, u"ru"_s}, u"Great Wall Hopper"_s, QStringList{u"psiphon_over_proxies"_s}),
        entry({u"ir"_s}, u"Tehran Night Train with a name longer than any tile"_s,
              QStringList{u"warp_over_proxies"_s, u"psiphon_over_proxies"_s, u"fragment"_s, u"teleport"_s}),
    }};
}

// The text starts with the opening brace, which the size test needs to insert a key at index 1.
QByteArray bytesOf(const FreeProfilesModel& model) {
    return QByteArray::fromStdString(model.toJson().dump());
}

TEST(FreeProfileDocument, readsWhatItWritesAndRefusesEveryMalformedDocumentWhole) {
    const FreeProfilesModel sample = sampleDocument();
    EXPECT_EQ(free_profiles::parse(bytesOf(sample)), sample);

    // Absent and null features both read as none; unknown keys are ignored.
    const auto light = free_profiles::parse(
        R"({"profiles":[{"region":[],"title":{"en":"A","fa":"ا"},"sublink":"https://x/a","tags":{"en":[],"fa":[]},
            "consent":{"en":"c","fa":"ک"},"needed_features":null,"extra":1}]})");
    // An assert, because the next line reads entry 0.
    ASSERT_EQ(light.profiles.size(), 1);
    EXPECT_FALSE(light.profiles[0].neededFeatures.has_value());

    struct Case {
        const char* what;
        std::function<void(nlohmann::ordered_json&)> spoil;
    };
    // Each case spoils one place in an otherwise good document. Removing the link of the second
    // entry alone must refuse the whole document, not just drop that entry.
    const std::vector<Case> cases = {
        {"no sublink", [](auto& j) { j["profiles"][1].erase("sublink"); }},
        {"no profiles", [](auto& j) { j.erase("profiles"); }},
        {"profiles not a list", [](auto& j) { j["profiles"] = "x"; }},
        {"title as a string", [](auto& j) { j["profiles"][0]["title"] = "A"; }},
        {"title without fa", [](auto& j) { j["profiles"][0]["title"].erase("fa"); }},
        {"a tag that is a number", [](auto& j) { j["profiles"][0]["tags"]["en"][0] = 5; }},
        {"region holding null", [](auto& j) { j["profiles"][0]["region"] = {nullptr}; }},
        {"features as a string", [](auto& j) { j["profiles"][0]["needed_features"] = "fragment"; }},
        {"an entry that is a list", [](auto& j) { j["profiles"][0] = nlohmann::ordered_json::array(); }},
        {"a list at the top", [](auto& j) { j = nlohmann::ordered_json::array(); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so the damage does not add up.
        auto json = sample.toJson();
        c.spoil(json);
        EXPECT_THROW(free_profiles::parse(QByteArray::fromStdString(json.dump())), FreeProfilesFormatError) << c.what;
    }
    // Outside input: not JSON, not UTF-8, nested past the limit, larger than the limit. None of it crashes.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    QByteArray large = bytesOf(sample);
    // The padding goes in as an extra key, which the parser ignores, so the document stays well
    // formed and only its size can be the reason for refusing it.
    large.insert(1, "\"pad\":\"" + QByteArray(free_profiles::maxDocumentBytes, 'x') + "\",");
    // In order: cut off in the middle, a byte that never occurs in UTF-8, too deep, too large, and
    // empty. They must all end in the format error, not in an exception of the JSON library.
    for (const QByteArray& hostile : {QByteArray("{\"profiles\":["),
                                      QByteArray("{\"profiles\":[{\"title\":\"\xff\"}]}"), deep, large, QByteArray()})
        EXPECT_THROW(free_profiles::parse(hostile), FreeProfilesFormatError);
}

TEST(FreeProfileDocument, regionFilterAndTheOverrideOfAnEntry) {
    const auto all = sampleDocument().profiles;
    auto titles = [](const QList<FreeProfile>& list) {
        QStringList names;
        for (const auto& p : list)
            names << p.title.en;
        return names;
    };
    // The entry without regions stays in each result, and the order of the document is kept.
    EXPECT_EQ(titles(free_profiles::filteredByRegion(all, u"cn"_s)),
              (QStringList{u"Open Relay"_s, u"Great Wall Hopper"_s}));
    EXPECT_EQ(free_profiles::filteredByRegion(all, u"ir"_s).size(), 3);
    EXPECT_EQ(titles(free_profiles::filteredByRegion(all, u"br"_s)), QStringList{u"Open Relay"_s});

    struct Case {
        std::optional<QStringList> features;
        std::optional<QString> extraSecurity;
        std::optional<bool> fragment;
    };
    // Psiphon wins when both proxies are named. A list with only unknown names still counts as a
    // list and sets fragment to false, while no list at all leaves fragment unset.
    const std::vector<Case> cases = {
        {QStringList{u"warp_over_proxies"_s, u"psiphon_over_proxies"_s}, u"psiphon"_s, false},
        {QStringList{u"warp_over_proxies"_s}, u"warp"_s, false},
        {QStringList{u"fragment"_s}, std::nullopt, true},
        {QStringList{u"teleport"_s}, std::nullopt, false},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const UserOverride o = entry({}, u"X"_s, c.features).userOverride(u"en"_s);
        EXPECT_EQ(o.extraSecurity, c.extraSecurity);
        EXPECT_EQ(o.enableFragment, c.fragment);
        EXPECT_EQ(o.version, 3);
        EXPECT_EQ(o.name, u"X"_s);
        EXPECT_FALSE(o.isAutoUpdateDisable);
        EXPECT_EQ(o.updateInterval, 12);
        EXPECT_EQ(o.adminPreference, UserAdminPreference::unset);
    }
    // The language picks the title: "fa" takes the Persian one, and "ptBr", for which an entry has
    // no title, takes the English one.
    EXPECT_EQ(entry({}, u"X"_s).userOverride(u"fa"_s).name, u"رایگان X"_s);
    EXPECT_EQ(entry({}, u"X"_s).userOverride(u"ptBr"_s).name, u"X"_s);
    // Badges: warp, psiphon, fragment, in that order, unknown names left out.
    EXPECT_EQ(all[3].badges(),
              (QList<FreeProfileFeature>{FreeProfileFeature::warpOverProxies, FreeProfileFeature::psiphonOverProxies,
                                         FreeProfileFeature::fragment}));
}

TEST(FeatureGates, theDeveloperOptionNamesEachGateOrBoth) {
    using feature_gates::Gate;
    struct Case {
        QString setting;
        bool television;
        bool freeProfiles;
    };
    // Empty and "0" open nothing, and "1" opens both. Other texts are read as names between
    // commas, with the space after a comma ignored. Names must match in full and in lower case, so
    // "tv" and "Television" open nothing.
    const std::vector<Case> cases = {
        {QString(), false, false},
        {u"0"_s, false, false},
        {u"1"_s, true, true},
        {u"television"_s, true, false},
        {u"free-profiles"_s, false, true},
        {u"television, free-profiles"_s, true, true},
        {u"tv,free"_s, false, false},
        {u"Television"_s, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(feature_gates::opens(c.setting, Gate::television), c.television) << c.setting.toStdString();
        EXPECT_EQ(feature_gates::opens(c.setting, Gate::freeProfiles), c.freeProfiles) << c.setting.toStdString();
    }
}

TEST(FreeBtnsLayout, gridOfOneOrTwoColumnsWithMarginsAndGaps) {
    using namespace free_btns_layout;
    // The second column appears at a width of 457. A single entry keeps one column even at 900.
    EXPECT_EQ(columns(456, 4), 1);
    EXPECT_EQ(columns(457, 4), 2);
    EXPECT_EQ(columns(900, 1), 1);
    // 600 wide, two columns: (600 - 32 - 8) / 2 = 280.
    EXPECT_EQ(tileRect(0, 600, 2, false), QRect(16, 16, 280, 72));
    // The second tile starts at 16 + 280 + 8 = 304, and the second row at 16 + 72 + 8 = 96. Right
    // to left, the two columns swap places and the first tile takes 304.
    EXPECT_EQ(tileRect(1, 600, 2, false), QRect(304, 16, 280, 72));
    EXPECT_EQ(tileRect(2, 600, 2, false), QRect(16, 96, 280, 72));
    EXPECT_EQ(tileRect(0, 600, 2, true), QRect(304, 16, 280, 72));
    // One column takes the width without its margins, 400 - 32 = 368, and the second tile moves to
    // the second row.
    EXPECT_EQ(tileRect(1, 400, 1, false), QRect(16, 96, 368, 72));
    // Three tiles in two columns make two rows with one gap and no margin below, 168 in all.
    // Without tiles only the top margin is left.
    EXPECT_EQ(contentHeight(3, 2), 16 + 72 + 8 + 72);
    EXPECT_EQ(contentHeight(0, 1), 16);
    // The second tile covers x from 304 to 583, so 310 hits it, while 300 lies between the tiles.
    // In the mirrored case the left tile is the second one.
    EXPECT_EQ(indexAt(QPoint(310, 20), 4, 600, 2, false), 1);
    EXPECT_EQ(indexAt(QPoint(300, 20), 4, 600, 2, false), -1); // the gap
    EXPECT_EQ(indexAt(QPoint(20, 20), 4, 600, 2, true), 1);
}

// A core fetch whose answer each test sets; counts its calls.
struct FakeCoreFetch {
    int calls = 0;
    std::optional<kcore::FetchUrlResponse> reply;
    QString lastUserAgent;

    // The returned function keeps a pointer to this object and reads the reply at each call. Tests
    // can therefore change the answer after the container is made, but the object must outlive the
    // container.
    CoreFetchFunction function() {
        return [this](QString, QString userAgent, HttpCancelToken) -> QCoro::Task<kcore::FetchUrlResponse> {
            ++calls;
            lastUserAgent = userAgent;
            // The call is counted before this point, so attempts without a core show up in the
            // count as well.
            if (!reply)
                throw std::runtime_error("the core is not running");
            // A copy: g++ 12 moves from a member named in co_return.
            kcore::FetchUrlResponse answer = *reply;
            co_return answer;
        };
    }
    // Replaces the whole answer, which then serves every call until the next change. Status and
    // error are separate, so a refused status can be set without a fetch error.
    void answer(int status, const QByteArray& body, kcore::FetchUrlError error = kcore::FETCH_URL_ERROR_NONE) {
        kcore::FetchUrlResponse r;
        r.set_status_code(status);
        r.set_body(body.toStdString());
        r.set_error(error);
        reply = r;
    }
};

// Gives the switch a fixed value without reading settings or gates. The sheet tests install it so
// that the free list is part of the sheet.
class FreeSwitchOn final : public FreeSwitchNotifier {
public:
    bool build(platform::Ref&) override { return true; }
};

// Answers the consent with the set answer and records what it was shown.
class ConsentDialogs final : public DialogNotifier {
public:
    QCoro::Task<bool> showFreeProfileConsent(QString title, QString consent) override {
        // Title and text are joined into one string, so a single comparison of its beginning
        // covers both. Refused questions are recorded too.
        asked << title + u" | "_s + consent;
        co_return answer;
    }
    // Starts as a refusal; a test changes it between two calls on the same object.
    bool answer = false;
    QStringList asked;
};

// Runs the real list notifiers over replaced surroundings: a scripted core, a loopback server, a
// fake clock and a store in memory. A test sets the answers first, then makes the container, then
// follows a list.
class FreeProfilesTest : public ::testing::Test {
protected:
    // The store and the repository are taken as they are at this call, so a test that replaces one
    // must do so before it. The texts follow the locale argument and not the stored language,
    // which is why the Persian test sets both.
    void makeContainer(std::vector<platform::Override> extra = {}, AppLocale locale = AppLocale::en) {
        std::vector<platform::Override> overrides{
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
            platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
            platform::overrideWithValue(httpClientProvider, http),
            platform::overrideWithValue(coreFetchFunctionProvider, core.function()),
            platform::overrideWithValue(freeProfilesUrlProvider, server.url(u"/free-profiles.json"_s)),
            platform::overrideWithValue(profileRepositoryProvider,
                                        platform::AsyncValue<std::shared_ptr<ProfileRepository>>::data(repository)),
            platform::overrideWith(translationsProvider,
                                   [locale](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
                                       auto building = AppLocale(locale).build();
                                       co_return co_await building;
                                   }),
        };
        for (auto& o : extra)
            overrides.push_back(std::move(o));
        container = std::make_unique<platform::ProviderContainer>(std::move(overrides), clock);
        container->read(appScaffoldMessengerKeyProvider)->attach(&messenger);
    }
    // The container goes first, while the fakes that its overrides point to still exist.
    void TearDown() override { container.reset(); }

    // The list as the sheet sees it, waited for (moving the fake clock for the client's retries).
    platform::AsyncValue<QList<FreeProfile>> settled(std::function<platform::AsyncValue<QList<FreeProfile>>()> read) {
        EXPECT_TRUE(testsupport::waitUntil([&] {
            clock.advance(std::chrono::seconds(1));
            const auto value = read();
            return !value.isLoading();
        }));
        return read();
    }
    platform::AsyncValue<QList<FreeProfile>> all() {
        // Kept for the rest of the test, so the list stays followed. After an invalidation a
        // further call follows it again and waits for the new result.
        watches.push_back(container->listen(freeProfilesNotifierProvider, [](const auto&) {}));
        return settled([this] { return container->read(freeProfilesNotifierProvider); });
    }
    platform::AsyncValue<QList<FreeProfile>> filtered() {
        watches.push_back(container->listen(freeProfilesFilteredByRegionProvider, [](const auto&) {}));
        return settled([this] { return container->read(freeProfilesFilteredByRegionProvider); });
    }

    // Declared before the HTTP client and the container, because both are built with it.
    testsupport::FakeClock clock{start};
    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
    // The text is the user agent that the first download test expects the core to receive.
    std::shared_ptr<AppHttpClient> http =
        std::make_shared<AppHttpClient>(std::chrono::seconds(5), u"quillmarsh-test"_s, clock);
    FakeCoreFetch core;
    testsupport::FakeHttpServer server;
    std::shared_ptr<FakeRepository> repository = std::make_shared<FakeRepository>();
    RecordingMessenger messenger;
    std::vector<platform::Subscription> watches;
    std::unique_ptr<platform::ProviderContainer> container;
};

TEST_F(FreeProfilesTest, theCoreDownloadsFirstAndTheClientsOwnHttpClientOnlyWhenItFails) {
    // The server can always deliver the good document, so its request count alone tells whether it
    // was needed.
    server.setHandler([](const testsupport::FakeHttpRequest&) {
        testsupport::FakeHttpResponse response;
        response.body = bytesOf(sampleDocument());
        return response;
    });
    core.answer(200, bytesOf(sampleDocument()));
    makeContainer();
    auto list = all();
    ASSERT_TRUE(list.valueOrNull());
    // Both sources hold the same list, so the counts below prove which one was used.
    EXPECT_EQ(*list.valueOrNull(), sampleDocument().profiles);
    EXPECT_EQ(core.calls, 1);
    EXPECT_EQ(core.lastUserAgent, u"quillmarsh-test"_s);
    EXPECT_EQ(server.requestCount(), 0);

    // Each way the core can fail hands over to the HTTP client: a refused status, a fetch error, a body that is
    // no document (one entry without sublink), no core at all.
    auto broken = sampleDocument().toJson();
    broken["profiles"][0].erase("sublink");
    // The third failure has status 200 and well-formed JSON. It hands over only because the parser
    // refuses the document, so reading the body belongs to the core's attempt.
    const std::vector<std::function<void()>> coreFailures = {
        [&] { core.answer(404, "gone"); },
        [&] { core.answer(0, {}, kcore::FETCH_URL_ERROR_TIMEOUT); },
        [&] { core.answer(200, QByteArray::fromStdString(broken.dump())); },
        [&] { core.reply.reset(); },
    };
    for (const auto& fail : coreFailures) {
        fail();
        // Drops the finished list. Without it the list from the earlier download would simply be
        // read again.
        container->invalidate(freeProfilesNotifierProvider);
        // The count grows with each round, so it is compared with its value just before. One more
        // means exactly one request for each failure.
        const int before = server.requestCount();
        list = all();
        ASSERT_TRUE(list.valueOrNull());
        EXPECT_EQ(list.valueOrNull()->size(), 4);
        EXPECT_EQ(server.requestCount(), before + 1);
    }
}

TEST_F(FreeProfilesTest, aRefusedStatusIsAnEmptyListAndAnUnreadableDocumentOrNoServerAnError) {
    // The core refuses throughout, so each outcome below comes from the client's own HTTP client.
    core.answer(503, {});
    int status = 404;
    QByteArray body = "not here";
    // Status and body are captured by reference, so a later change applies to the next request
    // without a new handler. They must be set before the list is invalidated.
    server.setHandler([&](const testsupport::FakeHttpRequest&) {
        testsupport::FakeHttpResponse response;
        response.status = status;
        response.body = body;
        return response;
    });
    makeContainer();
    auto list = all();
    ASSERT_TRUE(list.valueOrNull());
    // A refused status from the server settles as a value with no entries; it is not an error.
    EXPECT_TRUE(list.valueOrNull()->isEmpty());

    // The same document without a sublink in one entry cannot be read at all.
    auto broken = sampleDocument().toJson();
    broken["profiles"][2].erase("sublink");
    status = 200;
    body = QByteArray::fromStdString(broken.dump());
    container->invalidate(freeProfilesNotifierProvider);
    EXPECT_TRUE(all().hasError());

    // With the server closed no response arrives at all, which is an error, unlike a refused
    // status.
    server.close();
    container->invalidate(freeProfilesNotifierProvider);
    EXPECT_TRUE(all().hasError());
}

TEST_F(FreeProfilesTest, aNewRegionFiltersAgainWithoutANewDownload) {
    core.answer(200, bytesOf(sampleDocument()));
    makeContainer();
    auto shown = filtered();
    ASSERT_TRUE(shown.valueOrNull());
    // The region setting starts as "other": only the entry for every region.
    EXPECT_EQ(shown.valueOrNull()->size(), 1);
    // Both sample entries that suit "cn" must appear: the one for every region and the one that
    // names it.
    auto storing = testsupport::probe(container->notifier(ConfigOptions::region).update(Region::cn));
    ASSERT_TRUE(testsupport::waitUntil([&] { return storing->done; }));
    // Waits for the new size, because the old list may still be readable right after the setting
    // is stored.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto now = container->read(freeProfilesFilteredByRegionProvider);
        return now.valueOrNull() && now.valueOrNull()->size() == 2;
    }));
    EXPECT_EQ(container->read(freeProfilesFilteredByRegionProvider).valueOrNull()->at(1).title.en,
              u"Great Wall Hopper"_s);
    // Still one: the region is applied to the list already downloaded.
    EXPECT_EQ(core.calls, 1);
}

TEST_F(FreeProfilesTest, aTapAsksForConsentAndAddsTheSubscriptionWithItsOverride) {
    makeContainer({platform::overrideWith(dialogNotifierProvider, [] { return std::make_unique<ConsentDialogs>(); })});
    // The cast holds only because the override above creates this very class.
    auto& dialogs = static_cast<ConsentDialogs&>(container->notifier(dialogNotifierProvider));
    const FreeProfile tapped = sampleDocument().profiles[1];
    // The entry is handed over directly, so neither the core nor the server needs an answer in
    // this test.
    auto refused = testsupport::probe(addFreeProfile(*container, tapped));
    ASSERT_TRUE(testsupport::waitUntil([&] { return refused->done; }));
    // A refusal ends the task normally with false and leaves the repository untouched.
    EXPECT_EQ(refused->value, false);
    EXPECT_TRUE(repository->upserts.empty());
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_TRUE(dialogs.asked[0].startsWith(u"Persian Gulf Mirror | By continuing"_s));

    dialogs.answer = true;
    auto accepted = testsupport::probe(addFreeProfile(*container, tapped));
    ASSERT_TRUE(testsupport::waitUntil([&] { return accepted->done; }));
    ASSERT_EQ(repository->upserts.size(), 1u);
    const auto& [url, options] = repository->upserts[0];
    EXPECT_EQ(url, tapped.sublink);
    ASSERT_TRUE(options.userOverride);
    // The container was made with the default English locale, so the expected override is built
    // with "en".
    EXPECT_EQ(*options.userOverride, tapped.userOverride(u"en"_s));
    EXPECT_EQ(options.userOverride->extraSecurity, u"warp"_s);
    EXPECT_EQ(options.userOverride->enableFragment, true);
}

class FreeProfilesSheetTest : public FreeProfilesTest {
protected:
    FreeProfilesSheetTest() {
        // Both settings are static and go beyond this object. Without animation the pictures do
        // not depend on the moment they are taken.
        CustomTextScroll::setAnimated(false);
        ProgressRing::setAnimationsEnabled(false);
    }
    // Builds a new window and container, sets the region and shows the sheet, in that order, so
    // the list is filtered for "ir" from the start. The sheet's task ends only when the sheet
    // closes, so it is kept and not waited for here.
    void open(int width, AppLocale locale = AppLocale::en) {
        // A failed assert inside a called function only leaves that function; this wrapper makes
        // open stop as well.
        ASSERT_NO_FATAL_FAILURE(prepare(width, locale));
        auto storing = testsupport::probe(container->notifier(ConfigOptions::region).update(Region::ir));
        ASSERT_TRUE(testsupport::waitUntil([&] { return storing->done; }));
        sheet = testsupport::probe(container->notifier(bottomSheetsNotifierProvider).showAddProfile());
        ASSERT_TRUE(testsupport::waitUntil([&] {
            auto* top = testsupport::topDialog(host);
            return top && top->findChild<FreeBtns*>();
        }));
    }
    void prepare(int width, AppLocale locale) {
        // On a second open this destroys the old window, and with it the old host, before
        // makeContainer replaces the container they refer to.
        window = std::make_unique<QWidget>();
        window->resize(width, 640);
        window->show();
        makeContainer(
            {platform::overrideWith(freeSwitchNotifierProvider, [] { return std::make_unique<FreeSwitchOn>(); })},
            locale);
        // Owned by the window; the pointer is valid until the window is replaced.
        host = new DialogHost(*container, appDialogViews(*container), window.get());
    }
    // Looked up at each call, because each open creates new widgets. It needs the sheet to be the
    // top dialog, so it cannot be used while the consent is shown.
    FreeBtns* list() { return testsupport::topDialog(host)->findChild<FreeBtns*>(); }
    // The page in front: the grid when there are entries, or the message label when there are none
    // or loading failed.
    QWidget* face() { return list()->findChild<QStackedWidget*>()->currentWidget(); }
    QString message() { return list()->findChild<QLabel*>(u"freeProfilesMessage"_s)->text(); }
    void pictures(const QString& name) {
        for (const bool dark : {false, true}) {
            testsupport::applyTestTheme(dark);
            // Lets the widgets take over the new theme before the picture is taken.
            QCoreApplication::processEvents();
            testsupport::saveScreenshot(testsupport::topDialog(host), name + (dark ? u"_dark"_s : u"_light"_s));
        }
        // Leaves the light theme behind, whichever picture came last.
        testsupport::applyTestTheme(false);
    }
    void close() {
        // Dismissing the dialog is what lets the task of showAddProfile end, so the wait below
        // proves that the sheet is gone.
        testsupport::topDialog(host)->reject();
        ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->done; }));
    }
    // Replaces the base version to add the window, which must go before the container its widgets
    // use.
    void TearDown() override {
        window.reset();
        container.reset();
    }

    std::unique_ptr<QWidget> window;
    DialogHost* host = nullptr;
    std::shared_ptr<testsupport::TaskProbe<void>> sheet;
};

TEST_F(FreeProfilesSheetTest, theSheetListsTheEntriesForTheRegionInOneOrTwoColumns) {
    core.answer(200, bytesOf(sampleDocument()));
    open(800);
    ASSERT_TRUE(testsupport::waitUntil([&] { return face() == list()->view(); }));
    FreeBtnsView* view = list()->view();
    // Three of the four entries: open has set the region to "ir", and the one for "cn" and "ru"
    // drops out.
    EXPECT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(view->columnCount(), 2);
    EXPECT_EQ(view->model()->index(2, 0).data().toString(), u"Tehran Night Train with a name longer than any tile"_s);
    EXPECT_EQ(view->model()->index(0, 0).data(FreeProfilesListModel::tagsRole).toString(),
              u"Fast · No sign-up · Shared"_s);
    const QRect first = view->visualRect(view->model()->index(0, 0));
    const QRect second = view->visualRect(view->model()->index(1, 0));
    EXPECT_EQ(first.height(), 72);
    // QRect::right() is left + width - 1, so one more is taken off to get the true gap of 8
    // between the tiles.
    EXPECT_EQ(second.left() - first.right() - 1, 8);
    pictures(u"free_profiles_wide"_s);
    close();

    // Too narrow for two columns. The core's answer is still set, so the new container downloads
    // the same list.
    open(420);
    ASSERT_TRUE(testsupport::waitUntil([&] { return face() == list()->view(); })) << message().toStdString();
    EXPECT_EQ(list()->view()->columnCount(), 1);
    pictures(u"free_profiles_narrow"_s);
    close();
}

TEST_F(FreeProfilesSheetTest, aTapOnAnEntryOpensItsConsentAndContinueAddsIt) {
    core.answer(200, bytesOf(sampleDocument()));
    open(800);
    ASSERT_TRUE(testsupport::waitUntil([&] { return face() == list()->view(); }));
    FreeBtnsView* view = list()->view();
    // Item views take mouse events on their viewport, and visualRect gives its coordinates, so the
    // click goes there and not to the view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 0)).center());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return testsupport::topDialog(host)->objectName() == u"freeProfileConsentDialog"_s; }));
    testsupport::saveScreenshot(testsupport::topDialog(host), u"free_profile_consent"_s);
    testsupport::clickInTopDialog(host, "continue", false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return repository->upserts.size() == 1; }));
    EXPECT_EQ(repository->upserts[0].first, sampleDocument().profiles[1].sublink);
    // The add succeeded: the sheet closes itself.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->done; }));

    // Keyboard: the grid takes the focus, the arrows move it, Enter taps.
    open(800);
    ASSERT_TRUE(testsupport::waitUntil([&] { return face() == list()->view(); }));
    // The earlier view was destroyed with its window, so the pointer is fetched again.
    view = list()->view();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Right);
    // The two keys end on row 1, the right-hand tile of the first row in a grid of two columns.
    EXPECT_EQ(view->currentIndex().row(), 1);
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return testsupport::topDialog(host)->objectName() == u"freeProfileConsentDialog"_s; }));
    testsupport::clickInTopDialog(host, "cancel", false);
    // Cancelling the consent leads back to the open sheet, where another entry could be chosen,
    // while a successful add closes it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return testsupport::topDialog(host)->findChild<FreeBtns*>(); }));
    EXPECT_EQ(repository->upserts.size(), 1u);
    close();
}

TEST_F(FreeProfilesSheetTest, theEmptyAndFailedFacesSayWhy) {
    // Only entries for other regions: the note names the region setting.
    FreeProfilesModel elsewhere{{entry({u"cn"_s}, u"Elsewhere"_s)}};
    core.answer(200, bytesOf(elsewhere));
    open(800);
    ASSERT_TRUE(testsupport::waitUntil([&] { return face()->objectName() == u"freeProfilesMessage"_s; }));
    EXPECT_EQ(message(), u"No free subscription found for “Iran”"_s);
    close();

    // A document with an empty list is valid. Nothing was filtered out, so the note does not name
    // a region.
    core.answer(200, R"({"profiles":[]})");
    open(800);
    ASSERT_TRUE(testsupport::waitUntil([&] { return face()->objectName() == u"freeProfilesMessage"_s; }));
    EXPECT_EQ(message(), u"No free subscription found"_s);
    close();

    // Both sources have to fail for this face: the core has no reply and the server is closed.
    core.reply.reset();
    server.close();
    open(800);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // The client waits for its retries on the fake clock, so without these steps the sheet
        // would stay at loading.
        clock.advance(std::chrono::seconds(1));
        return face()->objectName() == u"freeProfilesMessage"_s;
    }));
    EXPECT_EQ(message(), u"Failed to load"_s);
    pictures(u"free_profiles_failed"_s);
    close();
}

TEST_F(FreeProfilesSheetTest, inPersianTheEntriesRunRightToLeft) {
    core.answer(200, bytesOf(sampleDocument()));
    // Must come before open, which hands the current store to the container.
    store = std::make_shared<MemoryKeyValueStore>(QMap<QString, StoredValue>{{LocalePreferences::key, u"fa"_s}});
    // This is application-wide and set before the widgets are created; the last line of the test
    // sets it back for the tests that follow.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    open(800, AppLocale::fa);
    ASSERT_TRUE(testsupport::waitUntil([&] { return face() == list()->view(); }));
    FreeBtnsView* view = list()->view();
    // The title comes from the Persian half of the entry.
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), u"رایگان Open Relay"_s);
    // The first tile sits at the right.
    EXPECT_GT(view->visualRect(view->model()->index(0, 0)).left(), view->visualRect(view->model()->index(1, 0)).left());
    pictures(u"free_profiles_rtl"_s);
    close();
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace
