/*
 * Runs the tunnel reset notifier against a scripted core interface on a fake clock and checks the
 * state it ends in, the warnings it logs and the toasts it raises. The fixture puts the scripted
 * interface behind the real core service, so an answer travels from the interface through the
 * service and the notifier to the recording messenger. A reset stays pending until the test moves
 * the clock by one second, and the outcome is read only after the probe reports the run as done.
 */
#include "async/delay.h"
#include "features/settings/notifier/reset_tunnel/reset_tunnel_notifier.h"
#include "korvanecore/korvane_core_service_provider.h"
#include "notifier_test_support.h"
#include "options_test_support.h"
#include "task_probe.h"
#include "wait.h"

namespace {

using namespace std::chrono_literals;
using optionstest::OptionsFixture;
using optionstest::RecordingMessenger;

enum class Answer { yes, no, throws };

// A core interface whose tunnel reset takes a second of the fake clock and then answers as told.
class ScriptedReset final : public CoreInterface {
public:
    // The clock and the counter are held by reference, so both must outlive this object. The
    // fixture owns them.
    ScriptedReset(platform::Clock& clock, Answer answer, int& calls) : clock_(clock), answer_(answer), calls_(calls) {}

    QCoro::Task<QString> setup(AppDirectoriesEntity, bool, int) override { co_return QString(); }
    QCoro::Task<bool> resetTunnel() override {
        // Counted before the delay, so a reset that has begun shows in the count even while it is
        // pending.
        ++calls_;
        co_await platform::delay(clock_, 1s);
        // The failure comes after the delay, so a run that will fail is pending for the same
        // second as one that succeeds.
        if (answer_ == Answer::throws)
            throw std::runtime_error("host gone");
        co_return answer_ == Answer::yes;
    }

private:
    platform::Clock& clock_;
    Answer answer_;
    int& calls_;
};

struct ResetFixture {
    explicit ResetFixture(Answer answer)
        : key(std::make_shared<AppScaffoldMessengerKey>())
        , options({}, {platform::overrideWith(korvaneCoreServiceProvider,
                                              [this, answer](platform::Ref& ref) {
                                                  // The factory calls clock(), which reaches into
                                                  // options, so it must not run before that member's
                                                  // clock exists.
                                                  return std::make_shared<KorvaneCoreService>(
                                                      ref, std::make_unique<ScriptedReset>(clock(), answer, calls),
                                                      clock());
                                              }),
                       platform::overrideWithValue(appScaffoldMessengerKeyProvider, key)}) {
        // Attached before any run, so a toast raised by the notifier finds a messenger to land in.
        key->attach(&messenger);
        // The subscription is kept in the fixture, so the notifier has a listener from before the
        // run until the last state check.
        follow = options.container->listen(resetTunnelNotifierProvider, [](const auto&) {});
    }

    platform::Clock& clock() { return options.clock; }
    ResetTunnelNotifier& notifier() { return options.container->notifier(resetTunnelNotifierProvider); }
    platform::AsyncValue<std::monostate> state() { return options.container->read(resetTunnelNotifierProvider); }

    // The counter and the messenger stand before options because members are destroyed in reverse
    // order: the container that reaches them goes first.
    int calls = 0;
    RecordingMessenger messenger;
    std::shared_ptr<AppScaffoldMessengerKey> key;
    OptionsFixture options;
    platform::Subscription follow;
};

// The notifier's warnings while run runs.
std::vector<LogRecord> warnings(const std::function<void()>& run) {
    auto records = optionstest::logsOf(QStringLiteral("app.ResetTunnelNotifier"), run);
    // Records of other levels are dropped, so the counts in the tests depend on warnings alone.
    std::erase_if(records, [](const LogRecord& r) { return r.level != LoggingLevel::warning; });
    return records;
}

TEST(ResetTunnelNotifier, ASuccessfulResetEndsDoneQuietly) {
    ResetFixture f(Answer::yes);
    std::shared_ptr<testsupport::TaskProbe<void>> probe;
    const auto logged = warnings([&] {
        probe = testsupport::probe(f.notifier().run());
        // The clock has not moved yet, so the reset is still inside its delay and the state must
        // already say loading.
        EXPECT_TRUE(f.state().isLoading());
        f.options.clock.advance(1s);
        // A failed ASSERT leaves only this lambda; the checks after it still run.
        ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
    });
    EXPECT_TRUE(f.state().hasValue());
    EXPECT_FALSE(f.state().hasError());
    EXPECT_TRUE(logged.empty());
    EXPECT_TRUE(f.messenger.toasts.isEmpty());
}

// Mended: a failed reset used to end in a state no screen shows; it is now shown as an error toast, and the core
// service's failure text is also logged.
TEST(ResetTunnelNotifier, AFailureReachesTheUser) {
    struct Case {
        Answer answer;
        const char* text;
        bool logged;
    };
    // The scripted interface only answers false in the first case, and that has become the text
    // "failed to reset tunnel" by the time the notifier's error is read. In the second case the
    // exception's own words arrive, and the notifier logs no warning.
    for (const auto& c : {Case{Answer::no, "failed to reset tunnel", true}, Case{Answer::throws, "host gone", false}}) {
        // A fresh fixture for each case starts with no toasts, so exactly one is expected both
        // times.
        ResetFixture f(c.answer);
        std::shared_ptr<testsupport::TaskProbe<void>> probe;
        const auto logged = warnings([&] {
            probe = testsupport::probe(f.notifier().run());
            f.options.clock.advance(1s);
            ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
        });
        ASSERT_TRUE(f.state().hasError()) << c.text;
        EXPECT_EQ(f.state().errorOrNull()->message(), QString::fromUtf8(c.text));
        EXPECT_EQ(logged.size(), c.logged ? 1u : 0u) << c.text;
        if (c.logged) {
            EXPECT_EQ(logged.front().message, QStringLiteral("error resetting tunnel"));
        }
        ASSERT_EQ(f.messenger.toasts.size(), 1) << c.text;
        EXPECT_EQ(f.messenger.toasts.front().first, NotificationType::error);
        EXPECT_TRUE(f.messenger.toasts.front().second.startsWith(QStringLiteral("Reset VPN profile")))
            << f.messenger.toasts.front().second.toStdString();
        EXPECT_TRUE(f.messenger.toasts.front().second.contains(QString::fromUtf8(c.text)))
            << f.messenger.toasts.front().second.toStdString();
    }
}

// Mended: a second tap used to start a second reset while the first ran.
TEST(ResetTunnelNotifier, ASecondRunWhileOneRunsIsIgnored) {
    ResetFixture f(Answer::yes);
    const auto first = testsupport::probe(f.notifier().run());
    const auto second = testsupport::probe(f.notifier().run());
    // The clock has not moved, so the second run ended without waiting for the first.
    EXPECT_TRUE(second->done);
    f.options.clock.advance(1s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->done; }));
    EXPECT_EQ(f.calls, 1);
    // Once it ended, the next tap resets again.
    const auto third = testsupport::probe(f.notifier().run());
    f.options.clock.advance(1s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return third->done; }));
    EXPECT_EQ(f.calls, 2);
}

} // namespace
