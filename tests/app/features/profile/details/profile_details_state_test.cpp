// The details state: the editable part of a configuration, loading a profile, edits and saving.

#include "core/utils/json_reading_async.h"
#include "held_thread_pool.h"
#include "profile_details_fixture.h"

#include <nlohmann/json.hpp>

using namespace profile_details_test;

// The comparison is on exact text. The kept outbounds are written back as compact JSON inside a
// fixed frame, with a space after "outbounds": and another before the closing brace, so a change
// of spacing fails here too. Input that is not a JSON object, or whose endpoints are neither a
// list nor null, comes back unchanged with isJson false.
TEST(EditableConfig, KeepsTheUsersProxiesInTheExactShape) {
    struct Case {
        const char* name;
        QString text;
        ProfileDetailsConfig expected;
    };
    const QString proxy = uR"({"type":"vless","tag":"proxy-a","server":"203.0.113.7","server_port":443,"uuid":"","tls":{"enabled":true}})"_s;
    // In the second case only the ssh entry survives. It has no tag and is still kept, while the
    // trojan entry is an object with a type and is dropped all the same. 1.0 must stay 1.0, so
    // numbers may not be normalized on the way through. Null endpoints count as none and become
    // [], but an object there turns the whole text into non-JSON.
    const std::vector<Case> cases{
        {"groups and direct dropped, no endpoints", QString::fromUtf8(generatedConfig),
         {true, u"{\"outbounds\": ["_s + proxy + u"],\"endpoints\":[] }"_s}},
        {"typeless and non-object outbounds dropped",
         uR"({"outbounds":[{"tag":"x"},5,{"type":null},{"type":"trojan","tag":"direct-fragment"},{"type":"ssh","n":1.0}],"endpoints":[{"type":"wireguard"}]})"_s,
         {true, uR"({"outbounds": [{"type":"ssh","n":1.0}],"endpoints":[{"type":"wireguard"}] })"_s}},
        {"no outbounds", u"{\"route\":{}}"_s, {true, u"{\"outbounds\": [],\"endpoints\":[] }"_s}},
        {"null endpoints", u"{\"endpoints\":null}"_s, {true, u"{\"outbounds\": [],\"endpoints\":[] }"_s}},
        {"endpoints not a list", u"{\"endpoints\":{}}"_s, {false, u"{\"endpoints\":{}}"_s}},
        {"top-level list", u"[1,2]"_s, {false, u"[1,2]"_s}},
        {"number", u"42"_s, {false, u"42"_s}},
        {"share links", u"vless://id@host:443#a\ntrojan://pw@host:443#b"_s,
         {false, u"vless://id@host:443#a\ntrojan://pw@host:443#b"_s}},
        {"empty", QString(), {false, QString()}},
    };
    for (const Case& c : cases) {
        const ProfileDetailsConfig made = editableConfig(c.text);
        // The expected values hold just the flag and the text, so equality cannot depend on the
        // parsed document. That is why the document is checked on its own below.
        EXPECT_EQ(made, c.expected) << c.name << ": " << made.text.toStdString();
        // The value the editor starts from is the text, read.
        if (made.isJson)
            EXPECT_TRUE(made.document && *made.document == nlohmann::ordered_json::parse(made.text.toStdString()))
                << c.name;
        else
            EXPECT_FALSE(made.document) << c.name;
    }
}

// A large configuration is read on the thread pool: while the pool is held the GUI thread's event loop turns and the
// configuration stays loading; let go, it arrives with the value the editor starts from. A details page closed
// before then takes nothing.
TEST_F(ProfileDetailsFixture, ALargeConfigurationIsReadOffTheGuiThread) {
    // Each entry carries a 120-character uuid so that 1500 of them push the text past
    // largeJsonDocument. Every entry ends in a comma, and the direct outbound appended after the
    // loop closes the list validly.
    QString outbounds;
    for (int i = 0; i < 1500; ++i)
        outbounds += uR"({"type":"vless","tag":"proxy-%1","server":"203.0.113.7","server_port":443,"uuid":"%2"},)"_s.arg(i)
                         .arg(QString(120, u'u'));
    repository->generated = uR"({"outbounds":[)"_s + outbounds + uR"({"type":"direct","tag":"direct"}]})"_s;
    // Guards the premise: with a text at or under the threshold, the loading state expected below
    // would prove nothing about large documents.
    ASSERT_GT(repository->generated->size(), largeJsonDocument);
    const auto built = [&] { return container->read(profileDetailsNotifierProvider(u"sub-1"_s)).hasValue(); };
    // The closed page goes first, so the second round also shows that an abandoned read does not
    // stop the same profile from loading again in the same container.
    for (const bool closed : {true, false}) {
        testsupport::HeldThreadPool pool;
        ASSERT_TRUE(pool.held());
        // The subscription keeps the provider in use. Cancelling it is how the test closes the
        // page.
        listening = container->listen(profileDetailsNotifierProvider(u"sub-1"_s), [](const auto&) {});
        testsupport::HeldThreadPool::turnEventLoop();
        ASSERT_TRUE(built()) << "the profile itself is there";
        EXPECT_TRUE(state(u"sub-1"_s).config.isLoading()) << state(u"sub-1"_s).toString().toStdString();
        if (closed) {
            // The page's state holder goes on the clock's next turn, before the configuration is read.
            listening.cancel();
            // The clock is the fixture's, so time moves only when told to. One millisecond is
            // enough for the pending disposal to run, and it has to run before letGo or the read
            // would still find its page.
            clock.advance(std::chrono::milliseconds(1));
            testsupport::drainEvents();
            pool.letGo();
            // The read must really finish and its result must be delivered to nobody. There is no
            // expectation after this; the round passes if the late result does no harm.
            ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
            testsupport::drainEvents();
            continue;
        }
        pool.letGo();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !state(u"sub-1"_s).config.isLoading(); }, 30000));
        const ProfileDetailsState loaded = state(u"sub-1"_s);
        // The pointer reaches into loaded, so that copy has to outlive its use.
        const ProfileDetailsConfig* config = loaded.config.valueOrNull();
        ASSERT_TRUE(config && config->isJson && config->document);
        // 1500 and not 1501, because the trailing direct outbound is filtered out.
        EXPECT_EQ(config->document->at("outbounds").size(), 1500u);
    }
}

// Adds nothing to the fixture but gives these tests a suite name of their own. The trailing
// underscore keeps it apart from the ProfileDetailsState type used above.
class ProfileDetailsState_ : public ProfileDetailsFixture {};

TEST_F(ProfileDetailsState_, LoadsTheProfileAndPreparesItsEditableConfiguration) {
    open(u"sub-1"_s);
    const auto s = state(u"sub-1"_s);
    EXPECT_EQ(s.profile.id(), u"sub-1"_s);
    EXPECT_FALSE(s.isDetailsChanged);
    EXPECT_FALSE(s.loadingState.isLoading());
    ASSERT_TRUE(s.config.hasValue());
    EXPECT_TRUE(s.config.valueOrNull()->isJson);
    EXPECT_TRUE(s.config.valueOrNull()->text.startsWith(u"{\"outbounds\": [{\"type\":\"vless\""_s));
}

TEST_F(ProfileDetailsState_, FallsBackToTheRawFileAndFailsForAMissingProfile) {
    // Without a generated configuration the editor falls back to the raw file, shown as plain text
    // and not as JSON.
    repository->generated.reset();
    repository->raw = u"vless://id@host:443#a"_s;
    open(u"sub-1"_s);
    EXPECT_EQ(*state(u"sub-1"_s).config.valueOrNull(), (ProfileDetailsConfig{false, u"vless://id@host:443#a"_s}));

    repository->raw.reset();
    // The provider still holds the result of the first open. Without invalidating it, the second
    // open could show the old raw text.
    container->invalidate(profileDetailsNotifierProvider(u"sub-1"_s));
    open(u"sub-1"_s);
    // With both sources gone the configuration is an empty text, not an error. Only a missing
    // profile, below, fails the provider as a whole.
    EXPECT_EQ(*state(u"sub-1"_s).config.valueOrNull(), (ProfileDetailsConfig{false, QString()}));

    open(u"nobody"_s);
    const auto missing = container->read(profileDetailsNotifierProvider(u"nobody"_s));
    ASSERT_TRUE(missing.hasError());
    EXPECT_THROW(missing.value(), ProfileFailure);
}

// Saving takes one of two routes: with the content untouched only the override is stored, and with
// edited content a single content save carries the override along.
TEST_F(ProfileDetailsState_, ARenameAloneStoresTheOverrideAndLeavesTheContent) {
    auto& notifier = open(u"sub-1"_s);
    UserOverride renamed;
    renamed.name = u"Renamed"_s;
    renamed.updateInterval = 48;
    notifier.setUserOverride(renamed);
    EXPECT_TRUE(state(u"sub-1"_s).isDetailsChanged);
    const auto saved = run(notifier.save());
    EXPECT_EQ(saved->value, true);
    EXPECT_TRUE(repository->contentSaves.empty());
    ASSERT_EQ(repository->overrideSaves.size(), 1U);
    EXPECT_EQ(repository->overrideSaves[0].userOverride(), renamed);
    EXPECT_EQ(messenger.toasts, QStringList{u"Profile updated"_s});
}

TEST_F(ProfileDetailsState_, AnEditedConfigurationIsSavedAsWrittenWithTheOverride) {
    auto& notifier = open(u"sub-1"_s);
    UserOverride renamed;
    renamed.name = u"Renamed"_s;
    notifier.setUserOverride(renamed);
    notifier.setContent(u"{\"outbounds\": []}"_s);
    EXPECT_TRUE(state(u"sub-1"_s).config.valueOrNull()->isJson);
    run(notifier.save());
    ASSERT_EQ(repository->contentSaves.size(), 1U);
    // The text is stored as typed, without the filtering or reformatting that editableConfig
    // applies on loading.
    EXPECT_EQ(repository->contentSaves[0].second, u"{\"outbounds\": []}"_s);
    EXPECT_EQ(repository->contentSaves[0].first.userOverride(), renamed);
    EXPECT_TRUE(repository->overrideSaves.empty());
}

TEST_F(ProfileDetailsState_, AnEmptiedConfigurationIsRefusedAndNothingIsStored) {
    auto& notifier = open(u"sub-1"_s);
    // Two spaces are not an empty string, so this shows that blank text is refused as well.
    notifier.setContent(u"  "_s);
    const auto saved = run(notifier.save());
    EXPECT_EQ(saved->value, false);
    EXPECT_TRUE(repository->contentSaves.empty());
    EXPECT_TRUE(repository->overrideSaves.empty());
    EXPECT_EQ(alerts.size(), 1);
}

TEST_F(ProfileDetailsState_, ASecondSaveWhileOneRunsIsRefusedAndAFailureKeepsTheEdits) {
    auto& notifier = open(u"sub-1"_s);
    notifier.setContent(u"{\"outbounds\": [{\"type\":\"socks\"}]}"_s);
    // The gate holds the first save inside the repository until it is offered a value. It must be
    // in place before save() is called, or the first save could finish before the second begins.
    repository->gate = std::make_shared<platform::detail::FirstSettled<platform::Unit>>();
    repository->saveFailure = ProfileFailure::invalidConfig(u"missing server"_s);
    auto first = testsupport::probe(notifier.save());
    // Waits until the first save has reached the repository, which makes certain that the second
    // call finds one running.
    ASSERT_TRUE(testsupport::waitUntil([&] { return repository->contentSaves.size() == 1; }));
    EXPECT_TRUE(state(u"sub-1"_s).loadingState.isLoading());
    const auto second = run(notifier.save());
    EXPECT_EQ(second->value, false);
    repository->gate->offer(platform::unit);
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->done; }));
    EXPECT_EQ(first->value, false);
    // Still one: the second call was turned away before it reached the repository. The single
    // alert below likewise covers both attempts.
    EXPECT_EQ(repository->contentSaves.size(), 1U);
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(messenger.toasts.isEmpty());
    const auto s = state(u"sub-1"_s);
    EXPECT_FALSE(s.loadingState.isLoading());
    // The failed edit stays in the editor, so the user can correct it and save again.
    EXPECT_EQ(s.config.valueOrNull()->text, u"{\"outbounds\": [{\"type\":\"socks\"}]}"_s);
}
