#include "channel/event_channel.h"
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

using namespace platform;

namespace {

const QString kChannel = QStringLiteral("com.korvane.app/test-thread");

// Keeps its handlers and answers every send at once with "not handled", on the thread that calls it.
class LoopbackMessenger final : public BinaryMessenger {
public:
    void send(const QString&, const QByteArray&, Reply reply) override {
        if (reply)
            reply(std::nullopt);
    }
    void setMessageHandler(const QString& channel, Handler handler) override {
        if (handler)
            handlers_.insert(channel, std::move(handler));
        else
            handlers_.remove(channel);
    }
    int handlers() const { return static_cast<int>(handlers_.size()); }

private:
    QHash<QString, Handler> handlers_;
};

struct ForeignUseCase {
    const char* name;
    std::function<void(BinaryMessenger&)> use;
};

class ChannelOffItsThread : public testing::TestWithParam<ForeignUseCase> {};

} // namespace

// A channel used from a thread other than its messenger's is refused at once, instead of racing the owner.
TEST_P(ChannelOffItsThread, isRefused) {
    LoopbackMessenger messenger;
    bool refused = false;
    std::thread([&] {
        try {
            GetParam().use(messenger);
        } catch (const std::logic_error&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(messenger.handlers(), 0) << "nothing was registered";
}

INSTANTIATE_TEST_SUITE_P(
    ChannelThread, ChannelOffItsThread,
    testing::Values(
        ForeignUseCase{"invokeMethod",
                       [](BinaryMessenger& m) { MethodChannel(m, kChannel).invokeMethod("ping", {}, [](MethodResult) {}); }},
        ForeignUseCase{"setMethodCallHandler",
                       [](BinaryMessenger& m) {
                           MethodChannel(m, kChannel).setMethodCallHandler([](const MethodCall&, MethodResultReply) {});
                       }},
        ForeignUseCase{"listen",
                       [](BinaryMessenger& m) {
                           auto subscription = EventChannel(m, kChannel).receiveBroadcastStream().listen(Observer<EncodableValue>{});
                       }},
        ForeignUseCase{"setStreamHandler",
                       [](BinaryMessenger& m) {
                           EventChannel(m, kChannel).setStreamHandler(
                               [](const EncodableValue&, EventSink) { return std::optional<MethodError>(); });
                       }}),
    [](const testing::TestParamInfo<ForeignUseCase>& param) { return std::string(param.param.name); });

// Each messenger keeps its own record of event listeners: messengers of two threads listen and cancel on the same
// channel name at the same time without sharing anything.
TEST(ChannelThread, messengersOfTwoThreadsKeepTheirListenersApart) {
    auto churn = [] {
        LoopbackMessenger messenger;
        const EventChannel channel(messenger, kChannel);
        int errors = 0;
        for (int round = 0; round < 3000; ++round) {
            auto subscription = channel.receiveBroadcastStream(round).listen(
                Observer<EncodableValue>{{}, [&](const Error&) { ++errors; }, {}});
            subscription.cancel();
        }
        return std::pair(errors, messenger.handlers());
    };
    std::pair<int, int> worker;
    std::thread other([&] { worker = churn(); });
    const auto own = churn();
    other.join();
    EXPECT_EQ(own, std::pair(3000, 0)) << "every listen answered \"not implemented\", no handler left";
    EXPECT_EQ(worker, std::pair(3000, 0));
}
