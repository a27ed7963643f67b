/*
 * Drives the add-profile notifier through a provider container whose repository records what would
 * be stored, so a test can compare the input with the resulting calls. An add from the clipboard
 * ends either in a remote upsert (links) or in a local profile (other text), and an archive
 * becomes a local profile. The outcome then shows in three places: the notifier's state, the
 * toasts, and the lines of shown failures. Toasts and shown failures come from a detached report,
 * so a test calls settle() before it reads them.
 */
#include "features/profile/notifier/add_profile_notifier.h"
#include "profiles_ui_fixture.h"

#include <QFile>

using namespace profiles_ui_test;

namespace {

// ZIP_FIXTURES_DIR has to be a string literal defined by the build, because it is joined with "/"
// at compile time. A file that cannot be opened gives an empty array, not a failure here.
QByteArray zipFixture(const QString& name) {
    QFile file(QStringLiteral(ZIP_FIXTURES_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AddProfile : public ProfilesUiFixture {
protected:
    void SetUp() override {
        ProfilesUiFixture::SetUp();
        // The callback ignores the state. What counts is a listener that stays attached for the
        // whole test, between the single reads made by state().
        watch = container->listen(addProfileNotifierProvider, [](const AddProfileState&) {});
        retryWatch = container->listen(addProfileRetryProvider, [this](const std::optional<AddProfileRetryState>& r) {
            retries.push_back(r);
        });
    }
    void TearDown() override {
        // The retry callback captures this and writes to retries, so both subscriptions end before
        // the base fixture is taken down.
        watch.cancel();
        retryWatch.cancel();
        ProfilesUiFixture::TearDown();
    }
    // Looked up on each call and not kept, because a test may invalidate the provider in between.
    AddProfileNotifier& adder() { return container->notifier(addProfileNotifierProvider); }
    AddProfileState state() { return container->read(addProfileNotifierProvider); }
    // Lets the detached report of the last add run.
    void settle() { testsupport::drainEvents(); }

    platform::Subscription watch;
    platform::Subscription retryWatch;
    std::vector<std::optional<AddProfileRetryState>> retries;
};

TEST_F(AddProfile, LinksBecomeRemoteProfilesWithAnOverrideOnlyWhenNamed) {
    struct Case {
        QString text;
        QString url;
        std::optional<QString> name;
    };
    const std::vector<Case> cases = {
        {u"https://example.com/sub"_s, u"https://example.com/sub"_s, std::nullopt},
        {u"https://example.com/sub?name=Home"_s, u"https://example.com/sub?name=Home"_s, u"Home"_s},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that upserts[0] below is the call made by this case.
        repository->upserts.clear();
        run(adder().addClipboard(c.text));
        ASSERT_EQ(repository->upserts.size(), 1u) << c.text.toStdString();
        const auto& [url, options] = repository->upserts[0];
        EXPECT_EQ(url, c.url);
        EXPECT_TRUE(options.activate);
        EXPECT_TRUE(options.cancelToken.has_value());
        // Asserted, not just expected: the block below dereferences the override whenever the case
        // has a name.
        ASSERT_EQ(options.userOverride.has_value(), c.name.has_value());
        if (c.name) {
            EXPECT_EQ(options.userOverride->name, c.name);
            EXPECT_EQ(options.userOverride->version, 3);
            EXPECT_FALSE(options.userOverride->isAutoUpdateDisable);
            EXPECT_EQ(options.userOverride->adminPreference, UserAdminPreference::unset);
        }
    }
    settle();
    EXPECT_EQ(toastTexts(), (QStringList{u"Profile saved"_s, u"Profile saved"_s}));
}

TEST_F(AddProfile, OtherTextIsAddedLocallyDecodedWhenItIsBase64) {
    run(adder().addClipboard(u"not a link, not base64!"_s));
    // The text arrives as dmxlc3M6Ly9ob3N0I3g= and has to be stored as the decoded link. The first
    // text holds spaces, a comma and an exclamation mark, which are outside the base64 alphabet,
    // so it stays as typed.
    run(adder().addClipboard(QString::fromLatin1(QByteArray("vless://host#x").toBase64())));
    ASSERT_EQ(repository->locals.size(), 2u);
    EXPECT_EQ(repository->locals[0].first, u"not a link, not base64!"_s);
    EXPECT_EQ(repository->locals[1].first, u"vless://host#x"_s);
    EXPECT_FALSE(repository->locals[0].second.has_value());
    EXPECT_TRUE(repository->upserts.empty());
}

TEST_F(AddProfile, BadInputEndsInAShownFailureAndStoresNothing) {
    // A 10 MB paste, an archive that is no archive and one that expands beyond the reader's bound.
    run(adder().addClipboard(QString(10 * 1024 * 1024, u'x')));
    EXPECT_TRUE(state().hasError());
    // The bytes begin with the signature of a zip entry, so only reading further shows that no
    // archive follows.
    run(adder().addArchive("PK\x03\x04 not really"_ba, u"broken"_s));
    EXPECT_TRUE(state().hasError());
    run(adder().addArchive(zipFixture(u"over_total_cap.zip"_s), u"bomb"_s));
    EXPECT_TRUE(state().hasError());
    settle();
    EXPECT_TRUE(repository->locals.empty());
    // One line for each of the three adds. The state holds just the latest error, so it is checked
    // after each add, while the shown lines add up.
    ASSERT_EQ(shown.size(), 3);
    for (const QString& line : shown)
        EXPECT_TRUE(line.startsWith(u"Failed to add profile: ProfileFailure.invalidConfig"_s)) << line.toStdString();
}

TEST_F(AddProfile, ArchivesAreAddedUnderTheirName) {
    run(adder().addArchive(zipFixture(u"profiles.zip"_s), u"PROFILE"_s));
    ASSERT_EQ(repository->locals.size(), 1u);
    EXPECT_TRUE(repository->locals[0].first.startsWith(u"{\"outbounds\": []}"_s));
    ASSERT_TRUE(repository->locals[0].second);
    EXPECT_EQ(repository->locals[0].second->name, u"PROFILE"_s);
    EXPECT_EQ(repository->locals[0].second->version, 3);
}

TEST_F(AddProfile, ManualAddsRunWithoutACancelHandle) {
    UserOverride given = AddProfileNotifier::namedOverride(u"Mine"_s);
    // Changed after namedOverride() so that the comparison below proves the given override arrives
    // whole and is not rebuilt from its name.
    given.updateInterval = 12;
    run(adder().addManual(u"https://example.com/m"_s, given));
    ASSERT_EQ(repository->upserts.size(), 1u);
    EXPECT_FALSE(repository->upserts[0].second.cancelToken.has_value());
    EXPECT_EQ(repository->upserts[0].second.userOverride, given);
    EXPECT_TRUE(state().hasValue());
}

TEST_F(AddProfile, OneAddAtATimeAndTheRetryShowsWhileItRuns) {
    // The gate holds the first upsert open until something is offered to it, which gives the test
    // time to look at the running add.
    repository->gate = std::make_shared<platform::detail::FirstSettled<platform::Unit>>();
    repository->beforeUpsert = [](const UpsertRemoteOptions& options) {
        options.onRetry(DownloadRetryNotice{ProfileDownloadFailure(DownloadProblem::timeout, std::nullopt, {}), 2, 2});
    };
    auto first = testsupport::probe(adder().addClipboard(u"https://example.com/a"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return state().isLoading(); }));
    // run() waits for the end of this add while the gate is still closed, so the second add must
    // return by itself without reaching the repository.
    auto second = run(adder().addClipboard(u"https://example.com/b"_s));
    EXPECT_EQ(repository->upserts.size(), 1u);
    const auto retry = container->read(addProfileRetryProvider);
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->next, 2);
    EXPECT_EQ(retry->of, 2);

    repository->gate->offer(platform::unit);
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->done; }));
    // The notice belongs to the running add: it is gone once that add ends, even though the add
    // succeeded.
    EXPECT_FALSE(container->read(addProfileRetryProvider).has_value());
    settle();
    EXPECT_EQ(toastTexts(), QStringList{u"Profile saved"_s});
}

TEST_F(AddProfile, CancellingARunningDownloadIsSilent) {
    repository->gate = std::make_shared<platform::detail::FirstSettled<platform::Unit>>();
    auto adding = testsupport::probe(adder().addClipboard(u"https://example.com/slow"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return state().isLoading(); }));
    // Invalidating the provider is what cancels the add. The next read builds a fresh state, which
    // is not loading, and the token handed to the repository reports the cancellation.
    container->invalidate(addProfileNotifierProvider);
    EXPECT_FALSE(state().isLoading());
    ASSERT_TRUE(repository->upserts[0].second.cancelToken->isCancelled());
    // The held upsert still has to finish, or the probe would never be done. Its late success must
    // not bring up a toast.
    repository->gate->offer(platform::unit);
    ASSERT_TRUE(testsupport::waitUntil([&] { return adding->done; }));
    settle();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(messenger.toasts.empty());
    EXPECT_FALSE(container->read(addProfileRetryProvider).has_value());
}

TEST_F(AddProfile, FailuresOfTheStoreAreShownUnderTheAddTitle) {
    repository->upsertFailure = ProfileFailure::download(DownloadProblem::notFound, 404, {});
    run(adder().addClipboard(u"https://example.com/missing"_s));
    settle();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(u"Failed to add profile: "_s));
    EXPECT_TRUE(messenger.toasts.empty());
}

} // namespace
