// The deep-search offer: asked once per tag and running period, one question at a time, and a yes starts the search
// only while the service still runs.
#include "async/first_settled.h"
#include "core/router/dialog/dialog_notifier.h"
#include "features/proxy/notifier/deep_search_prompt.h"
#include "proxy_fixture.h"
#include "wait.h"

#include <gtest/gtest.h>

namespace {

using ListEvent = platform::Result<kcore::OutboundGroupList, ProxyFailure>;

// Records each question and holds it open until the test answers it.
class HeldDeepSearchDialogs final : public DialogNotifier {
public:
    QCoro::Task<bool> showDeepSearch(QString name) override {
        asked << name;
        auto answer = std::make_shared<platform::detail::FirstSettled<bool>>();
        open.push_back(answer);
        co_return co_await answer->wait();
    }
    void answer(bool yes) { std::exchange(open, {}).back()->offer(yes); }

    QStringList asked;
    std::vector<std::shared_ptr<platform::detail::FirstSettled<bool>>> open;
};

// A list in which nothing answers; each tag offers a deep search.
kcore::OutboundGroupList silentList(std::initializer_list<const char*> tags) {
    kcore::OutboundGroupList list;
    auto* group = list.add_items();
    group->set_tag("select");
    for (const char* tag : tags) {
        auto* item = group->add_items();
        item->set_tag(tag);
        item->set_tag_display(tag);
        item->set_url_test_delay(65535);
        item->set_deep_search_available(true);
    }
    return list;
}

class DeepSearchOffer : public ::testing::Test, protected proxytest::ProxyFixture {
protected:
    DeepSearchOffer()
        : ProxyFixture({platform::overrideWith(dialogNotifierProvider,
                                               [] { return std::make_unique<HeldDeepSearchDialogs>(); })}) {
        container->read(deepSearchPromptProvider);
    }
    // A question a case leaves open is answered, so its waiting offer ends with the case.
    void TearDown() override {
        for (const auto& open : std::exchange(dialogs().open, {}))
            open->offer(false);
    }
    HeldDeepSearchDialogs& dialogs() {
        return static_cast<HeldDeepSearchDialogs&>(container->notifier(dialogNotifierProvider));
    }
    void send(const kcore::OutboundGroupList& list) { proxies->active.send(ListEvent(list)); }
    QStringList searches() const { return proxies->calls.filter(QStringLiteral("deepSearch")); }
    // A new running period: the service stops and starts again.
    void reconnect() {
        setStatus(Disconnected{});
        setStatus(Connected{});
    }
};

TEST_F(DeepSearchOffer, asksOncePerTagAndRunningPeriodOneQuestionAtATime) {
    setStatus(Connected{});
    send(silentList({"warp", "psiphon"}));
    EXPECT_EQ(dialogs().asked, QStringList{QStringLiteral("warp")}) << "the first in group order";

    // While the question is shown, another candidate is dropped, not queued.
    send(silentList({"psiphon"}));
    EXPECT_EQ(dialogs().asked.size(), 1);
    dialogs().answer(false);
    EXPECT_TRUE(searches().isEmpty());

    // After a no, the same tag is not asked again in this running period; the dropped one comes back with a list.
    send(silentList({"warp", "psiphon", "x"}));
    send(silentList({"psiphon"}));
    ASSERT_EQ(dialogs().asked, (QStringList{QStringLiteral("warp"), QStringLiteral("psiphon")}));
    dialogs().answer(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return searches().size() == 1; }));

    // A new connect starts a new running period: the same outbound is asked about again.
    send(silentList({"warp"}));
    EXPECT_EQ(dialogs().asked.size(), 2);
    reconnect();
    send(silentList({"warp"}));
    EXPECT_EQ(dialogs().asked.last(), QStringLiteral("warp"));
    EXPECT_EQ(dialogs().asked.size(), 3);
}

TEST_F(DeepSearchOffer, anAnsweringOutboundOrAStoppedServiceAsksNothing) {
    auto answering = silentList({"warp"});
    answering.mutable_items(0)->add_items()->set_url_test_delay(240);
    setStatus(Connected{});
    send(answering);
    EXPECT_TRUE(dialogs().asked.isEmpty()) << "something answers";

    setStatus(Disconnected{});
    send(silentList({"warp"}));
    EXPECT_TRUE(dialogs().asked.isEmpty()) << "not running";
}

TEST_F(DeepSearchOffer, aYesAfterTheServiceStoppedStartsNothing) {
    setStatus(Connected{});
    send(silentList({"warp"}));
    ASSERT_EQ(dialogs().asked.size(), 1);
    setStatus(Disconnected{});
    dialogs().answer(true);
    EXPECT_TRUE(searches().isEmpty());
}

} // namespace
