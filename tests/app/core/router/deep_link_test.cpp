#include "channel/event_channel.h"
#include "channel/in_process_messenger.h"
#include "core/localization/app_locale.h"
#include "core/localization/translations_provider.h"
#include "core/router/bottom_sheets/bottom_sheets_notifier.h"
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
    LinkChannelTest() {
        AppLinksSource::bindMessenger(&messengers.appEnd());
        platform::EventChannel(messengers.hostEnd(), QString::fromLatin1(kAppLinksChannel))
            .setStreamHandler([this](const platform::EncodableValue&, platform::EventSink sink) {
                sink_ = sink;
                return std::optional<platform::MethodError>();
            });
    }
    ~LinkChannelTest() override { AppLinksSource::bindMessenger(nullptr); }

    void send(const QString& link) {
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
    const auto listening = listenForAppLinks(container, [&] { ++refreshes; });
    // The provider listens on the same channel; both hear every link.
    QStringList providerSaw;
    const auto watching = container.listen(myAppLinksProvider, [&](const platform::AsyncValue<QString>& next) {
        if (next.hasValue())
            providerSaw.append(next.value());
    });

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

TEST(ImportHandOff, asksAfterTheFrameThenOpensTheSheet) {
    struct Navigator final : DialogNavigator {
        std::vector<std::pair<DialogView, std::shared_ptr<DialogRoute>>> shown;
        std::shared_ptr<DialogRoute> pushDialog(DialogView view) override {
            shown.emplace_back(std::move(view), std::make_shared<DialogRoute>());
            return shown.back().second;
        }
        std::shared_ptr<DialogRoute> pushSheet(DialogView view, bool) override { return pushDialog(std::move(view)); }
    } navigator;
    platform::ProviderContainer container{{platform::overrideWith(
        translationsProvider, [](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
            auto building = AppLocale(AppLocale::en).build();
            co_return co_await building;
        })}};
    container.read(rootNavKeyProvider)->attach(&navigator);

    const QString link = QStringLiteral("korvane://import/https://sub.example.org/s");
    handOffImportLink(container, link);
    EXPECT_TRUE(navigator.shown.empty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigator.shown.size() == 1; }));
    const auto& question = std::any_cast<const ConfirmationDialogArgs&>(navigator.shown[0].first.args);
    EXPECT_EQ(question.title, QStringLiteral("Add profile?"));
    navigator.shown[0].second->complete(std::any(true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigator.shown.size() == 2; }));
    EXPECT_EQ(std::any_cast<const AddProfileModalArgs&>(navigator.shown[1].first.args).url, link);
    navigator.shown[1].second->complete(std::nullopt);
}

} // namespace
