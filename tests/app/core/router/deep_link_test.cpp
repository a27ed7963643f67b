/*
 * Follows an import link from the host's event channel to the prompt and the add-profile sheet.
 * The channel tests play the host: they wait until the app listens, send a link and expect it to
 * be stored as pending and a refresh to be called. The hand-off tests start from the link itself,
 * with a recording navigator in place of the real root, and complete its routes to play the user's
 * answers. Much of this runs through the event loop, so the tests wait for a condition before they
 * check the result.
 */
#include "channel/event_channel.h"
#include "channel/in_process_messenger.h"
#include "core/localization/app_locale.h"
#include "core/localization/translations_provider.h"
#include "core/router/bottom_sheets/bottom_sheets_notifier.h"
#include "core/router/deep_linking/import_link_queue.h"
#include "core/router/deep_linking/my_app_links.h"
#include "core/router/dialog/dialog_notifier.h"

#include "wait.h"

#include <gtest/gtest.h>

namespace {

TEST(PendingLink, isTakenOnceAndTheNewestWins) {
    PendingLink pending;
    EXPECT_EQ(pending.take(), std::nullopt);
    pending.store(QStringLiteral("korvane://import/a"));
    pending.store(QStringLiteral("korvane://import/b"));
    EXPECT_EQ(pending.take(), QStringLiteral("korvane://import/b"));
    EXPECT_EQ(pending.take(), std::nullopt);
    EXPECT_TRUE(pending.isEmpty());
}

// The host's side of the link channel, as the program runs it.
class LinkChannelTest : public ::testing::Test {
protected:
    // The app's end is bound through a static call, so it has to be in place before a test makes
    // the app listen. The EventChannel is a temporary; the tests rely on its handler staying
    // registered with the messenger after it is gone.
    LinkChannelTest() {
        AppLinksSource::bindMessenger(&messengers.appEnd());
        platform::EventChannel(messengers.hostEnd(), QString::fromLatin1(kAppLinksChannel))
            .setStreamHandler([this](const platform::EncodableValue&, platform::EventSink sink) {
                sink_ = sink;
                return std::optional<platform::MethodError>();
            });
    }
    // The body runs before the members are destroyed, so the binding is dropped while messengers
    // still exists.
    ~LinkChannelTest() override { AppLinksSource::bindMessenger(nullptr); }

    void send(const QString& link) {
        // sink_ is empty until the app side has begun to listen. A failed wait leaves send before
        // sink_ is dereferenced, but it ends this helper and not the calling test.
        ASSERT_TRUE(testsupport::waitUntil([&] { return sink_.has_value(); }));
        sink_->success(link);
    }

    platform::InProcessMessengerPair messengers;
    std::optional<platform::EventSink> sink_;
};

TEST_F(LinkChannelTest, eachArrivalBecomesThePendingLinkAndRefreshes) {
    platform::ProviderContainer container;
    int refreshes = 0;
    const auto pending = container.read(pendingLinkProvider);
    // The listener stores into the same PendingLink that was read above, so once refreshes has
    // gone up the link can be taken.
    const auto listening = listenForAppLinks(container, [&] { ++refreshes; });
    // The provider listens on the same channel; both hear every link.
    QStringList providerSaw;
    const auto watching = container.listen(myAppLinksProvider, [&](const platform::AsyncValue<QString>& next) {
        if (next.hasValue())
            providerSaw.append(next.value());
    });

    // Percent escapes, a query and a fragment must come through character for character, with
    // nothing decoded or cut off.
    const QString link = QStringLiteral("korvane://import/https%3A%2F%2Fsub.example.org%2Fs?x=1&y=2#Home");
    send(link);
    ASSERT_TRUE(testsupport::waitUntil([&] { return refreshes == 1; }));
    EXPECT_EQ(pending->take(), link);
    EXPECT_EQ(pending->take(), std::nullopt);
    EXPECT_EQ(providerSaw, QStringList{link});

    // The same link opened again is handled again.
    send(link);
    ASSERT_TRUE(testsupport::waitUntil([&] { return refreshes == 2; }));
    EXPECT_EQ(pending->take(), link);
}

// Records what is shown on the root navigator; each view stays open until the test completes its route.
struct RecordingNavigator final : DialogNavigator {
    // The routes are shared with the caller, so completing one here answers the code that is
    // waiting on it.
    std::vector<std::pair<DialogView, std::shared_ptr<DialogRoute>>> shown;
    std::shared_ptr<DialogRoute> pushDialog(DialogView view) override {
        shown.emplace_back(std::move(view), std::make_shared<DialogRoute>());
        return shown.back().second;
    }
    // Sheets go into the same list as dialogs, so an index in shown gives the overall order: the
    // question at 0, the sheet it leads to at 1.
    std::shared_ptr<DialogRoute> pushSheet(DialogView view, bool) override { return pushDialog(std::move(view)); }
};

// Fixes the language to English, so that titles can be compared with literal text.
platform::ProviderContainer englishContainer() {
    return platform::ProviderContainer{{platform::overrideWith(
        translationsProvider, [](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
            auto building = AppLocale(AppLocale::en).build();
            co_return co_await building;
        })}};
}

TEST(ImportHandOff, asksAfterTheFrameThenOpensTheSheet) {
    // Declared before the container, which is given a pointer to it, and therefore destroyed after
    // it.
    RecordingNavigator navigator;
    platform::ProviderContainer container = englishContainer();
    container.read(rootNavKeyProvider)->attach(&navigator);

    const QString link = QStringLiteral("korvane://import/https://sub.example.org/s");
    handOffImportLink(container, link);
    // Nothing may be shown within the call itself; the prompt comes once events are processed.
    EXPECT_TRUE(navigator.shown.empty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigator.shown.size() == 1; }));
    const auto& question = std::any_cast<const ConfirmationDialogArgs&>(navigator.shown[0].first.args);
    EXPECT_EQ(question.title, QStringLiteral("Add profile?"));
    navigator.shown[0].second->complete(std::any(true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigator.shown.size() == 2; }));
    // The sheet gets the whole link as it arrived, not the address inside it.
    EXPECT_EQ(std::any_cast<const AddProfileModalArgs&>(navigator.shown[1].first.args).url, link);
    navigator.shown[1].second->complete(std::nullopt);
}

// Another program opens 200 import links at once: one prompt at a time, a few links wait their turn in order, the
// rest are dropped; once the queue has run dry the next link is asked about again.
TEST(ImportHandOff, aFloodOfLinksIsAskedAboutOneAtATime) {
    RecordingNavigator navigator;
    platform::ProviderContainer container = englishContainer();
    container.read(rootNavKeyProvider)->attach(&navigator);
    const auto link = [](int i) { return QStringLiteral("korvane://import/https://sub%1.example.org/s").arg(i); };
    for (int i = 0; i < 200; ++i) {
        handOffImportLink(container, link(i));
        handOffImportLink(container, link(i)); // the same link twice is asked about once
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigator.shown.size() == 1; }));
    // Runs what is still queued, so that a second prompt would have appeared by the next check.
    testsupport::drainEvents();
    ASSERT_EQ(navigator.shown.size(), 1u);

    // One link is being asked about while maxWaiting more wait, so links 0 to maxWaiting get a
    // prompt and the later ones do not.
    constexpr auto prompts = static_cast<std::size_t>(1 + ImportLinkQueue::maxWaiting);
    QStringList asked;
    // Returns the whole question text; the checks below look for the host inside it.
    const auto hostOf = [](const DialogView& view) {
        return std::any_cast<const ConfirmationDialogArgs&>(view.args).message;
    };
    // Declining each prompt brings the next one, and nothing else is ever shown beside it.
    for (std::size_t turn = 0; turn < prompts; ++turn) {
        ASSERT_TRUE(testsupport::waitUntil([&] { return navigator.shown.size() == turn + 1; })) << turn;
        asked.append(hostOf(navigator.shown[turn].first));
        navigator.shown[turn].second->complete(std::any(false));
    }
    testsupport::drainEvents();
    EXPECT_EQ(navigator.shown.size(), prompts);
    // The question at index i must name link i, which proves the order as well as that the doubled
    // calls added no prompt. The dot after the number keeps sub1 from matching sub11.
    for (int i = 0; i < static_cast<int>(prompts); ++i)
        EXPECT_TRUE(asked[i].contains(QStringLiteral("sub%1.example.org").arg(i))) << asked[i].toStdString();
    EXPECT_FALSE(container.read(importLinkQueueProvider)->isAsking());

    // Link 199 was among those dropped in the flood. Being asked about it now shows that a dropped
    // link is not held back as a repeat.
    handOffImportLink(container, link(199));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigator.shown.size() == prompts + 1; }));
    EXPECT_TRUE(hostOf(navigator.shown.back().first).contains(QStringLiteral("sub199.example.org")));
    navigator.shown.back().second->complete(std::any(false));
}

} // namespace
