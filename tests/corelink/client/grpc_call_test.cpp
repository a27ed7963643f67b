#include "async/timeout_error.h"
#include "client_fixture.h"
#include "fake_hello_server.h"
#include "korvanecore/core_interface/hello_client.h"
#include "korvanecore/core_interface/loopback_channel.h"
#include "korvanecore/core_interface/mtls_channel_cred.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace testsupport;

bool onGuiThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

QString writeConfig(const DesktopCore& desktop) {
    const QString path = desktop.path(QStringLiteral("config.json"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(R"({"outbounds":[{"type":"vless","tag":"fast","server":"fast.example","server_port":443,"uuid":"u"},
                   {"type":"direct","tag":"direct"}]})");
    return path;
}

class GrpcCall : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(desktop.setup(), QString()); }
    DesktopCore desktop;
};

QCoro::Task<bool> unaryOnGuiThread(std::shared_ptr<CoreClient> client) {
    const auto reply = co_await client->stop({});
    co_return onGuiThread() && reply.message_type() == kcore::ALREADY_STOPPED;
}

TEST_F(GrpcCall, UnaryRepliesOnTheGuiThread) {
    EXPECT_TRUE(await(unaryOnGuiThread(desktop.core->fgClient())));
}

struct Recorded {
    std::vector<kcore::CoreStates> states;
    std::vector<QString> errors;
    bool done = false;
    bool offGuiThread = false;
};

platform::Subscription record(platform::Stream<kcore::CoreInfoResponse> stream, std::shared_ptr<Recorded> into) {
    return stream.listen(
        [into](const kcore::CoreInfoResponse& reply) {
            into->offGuiThread |= !onGuiThread();
            into->states.push_back(reply.core_state());
        },
        [into](const platform::Error& error) {
            try {
                error.rethrow();
            } catch (const GrpcCallError& e) {
                into->errors.push_back(e.toString());
            } catch (...) {
                into->errors.push_back(QStringLiteral("?"));
            }
        },
        [into] { into->done = true; });
}

QCoro::Task<kcore::MessageType> startCore(std::shared_ptr<CoreClient> client, QString config) {
    kcore::StartRequest request;
    request.set_config_path(config.toStdString());
    request.set_config_name("sample");
    const auto reply = co_await client->start(request);
    co_return reply.message_type();
}

TEST_F(GrpcCall, StreamDeliversInOrderOnTheGuiThreadUntilCancelled) {
    auto client = desktop.core->fgClient();
    auto seen = std::make_shared<Recorded>();
    auto subscription = record(client->coreInfoListener(), seen);
    ASSERT_TRUE(waitUntil([&] { return !seen->states.empty(); }));
    EXPECT_EQ(seen->states.front(), kcore::STOPPED);

    EXPECT_EQ(await(startCore(client, writeConfig(desktop))), kcore::EMPTY);
    ASSERT_TRUE(waitUntil([&] { return seen->states.back() == kcore::STARTED; }));
    EXPECT_EQ(seen->states, (std::vector{kcore::STOPPED, kcore::STARTING, kcore::STARTED}));
    EXPECT_FALSE(seen->offGuiThread);

    subscription.cancel();
    const auto seenBefore = seen->states.size();
    const auto stopped = await(client->stop({}));
    EXPECT_EQ(stopped.core_state(), kcore::STOPPED);
    // A real pause: no further state is an absence on the stream, which only time can show.
    QTest::qWait(200);
    EXPECT_EQ(seen->states.size(), seenBefore);
    EXPECT_FALSE(seen->done);

    // The stream of one call takes one listener.
    auto again = std::make_shared<Recorded>();
    auto fresh = record(client->coreInfoListener(), again);
    ASSERT_TRUE(waitUntil([&] { return !again->states.empty(); }));
    EXPECT_EQ(again->states.front(), kcore::STOPPED);
}

TEST(GrpcCallStream, EndsWhenTheCoreEndsIt) {
    ScopedEnvironment faults("KORVANE_STANDIN_FAULTS", "stream-limit=2");
    DesktopCore desktop;
    ASSERT_EQ(desktop.setup(), QString());
    auto seen = std::make_shared<Recorded>();
    auto subscription = record(desktop.core->fgClient()->coreInfoListener(), seen);
    EXPECT_EQ(await(startCore(desktop.core->fgClient(), writeConfig(desktop))), kcore::EMPTY);
    ASSERT_TRUE(waitUntil([&] { return seen->done; }));
    EXPECT_EQ(seen->states.size(), 2u);
    EXPECT_TRUE(seen->errors.empty());
}

TEST(GrpcCallStream, FailureEndsTheStreamWithTheError) {
    const ClosedLoopbackPort closed; // nobody listens there
    CoreClient client(
        makeLoopbackChannel(LoopbackChannelKind::Plaintext, closed.port(), grpc::InsecureChannelCredentials()));
    auto seen = std::make_shared<Recorded>();
    auto subscription = record(client.coreInfoListener(), seen);
    ASSERT_TRUE(waitUntil([&] { return seen->done; }, 15000));
    ASSERT_EQ(seen->errors.size(), 1u);
    EXPECT_TRUE(seen->errors[0].startsWith(QStringLiteral("gRPC Error (code: 14"))) << seen->errors[0].toStdString();
}

const GrpcClientIdentity& serverIdentity() {
    static const GrpcClientIdentity identity = GrpcClientIdentity::generate();
    return identity;
}

HelloClient helloClientOf(const FakeHelloServer& server) {
    static const GrpcClientIdentity client = GrpcClientIdentity::generate();
    const auto credentials = MTLSChannelCredentials::fromPem(client.certificatePem, client.privateKeyPem,
                                                             serverIdentity().certificatePem.toUtf8());
    return HelloClient(makeLoopbackChannel(LoopbackChannelKind::MutualTls, server.port(), credentials.credentials()));
}

QCoro::Task<QString> outcomeOf(const HelloClient& client, CallLimit limit) {
    try {
        co_await client.sayHello({}, limit);
        co_return QStringLiteral("answered");
    } catch (const GrpcCallError& error) {
        co_return QStringLiteral("code %1").arg(error.code);
    } catch (const platform::TimeoutError&) {
        co_return QStringLiteral("wait ended");
    }
}

TEST(GrpcCallLimits, DeadlineEndsTheCall) {
    FakeHelloServer server(serverIdentity(), false);
    const auto client = helloClientOf(server);
    EXPECT_EQ(await(outcomeOf(client, CallLimit::deadline(300ms))), QStringLiteral("code 4"));
}

TEST(GrpcCallLimits, WaitLimitEndsOnlyTheWait) {
    {
        FakeHelloServer server(serverIdentity(), false);
        const auto client = helloClientOf(server);
        EXPECT_EQ(await(outcomeOf(client, CallLimit::waitLimit(300ms))), QStringLiteral("wait ended"));
        // The call goes on: it reaches the server (under load perhaps only after the wait ended) and stays there.
        EXPECT_TRUE(testsupport::waitUntil([&] { return server.pending() == 1; }));
    }
    QTest::qWait(300); // the abandoned call ends with the server; let its completion reach the event loop
}

// A reply type that notes where the call's own copy (the one its state holds) ends.
struct TrackedReply {
    std::shared_ptr<std::atomic<bool>> endedOffGuiThread;
    TrackedReply() = default;
    // A move leaves the state's copy tracked too.
    TrackedReply(TrackedReply&& other) noexcept
        : endedOffGuiThread(other.endedOffGuiThread) {}
    TrackedReply& operator=(TrackedReply&& other) noexcept {
        endedOffGuiThread = other.endedOffGuiThread;
        return *this;
    }
    ~TrackedReply() {
        if (endedOffGuiThread && !onGuiThread())
            *endedOffGuiThread = true;
    }
};

// gRPC drops its completion callback on its own thread after running it, which may be after the GUI side let go
// of the call. The call's state holds its context and so its channel; the last reference must go on the GUI
// thread, or the channel ends on a callback thread and shuts down the queue that thread serves.
TEST(GrpcCallRelease, ACallsStateEndsOnTheGuiThreadEvenWhenGrpcLetsGoLast) {
    auto offGui = std::make_shared<std::atomic<bool>>(false);
    std::mutex mutex;
    std::condition_variable changed;
    bool letGo = false;
    std::thread completion;

    auto start = [&](grpc::ClientContext*, TrackedReply* reply, std::function<void(grpc::Status)> done) {
        reply->endedOffGuiThread = offGui;
        completion = std::thread([&, done = std::move(done)]() mutable {
            done(grpc::Status::OK);
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return letGo; });
            done = nullptr; // gRPC's copy of the callback goes last
        });
    };
    auto call = probe(grpccall::detail::runUnary<TrackedReply>(std::move(start), std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return call->done; }));
    ASSERT_EQ(call->exception, nullptr);
    call->value.reset();
    QCoreApplication::processEvents(); // the GUI side has let go
    {
        std::lock_guard lock(mutex);
        letGo = true;
    }
    changed.notify_all();
    completion.join();
    QCoreApplication::processEvents();

    EXPECT_FALSE(*offGui);
}

} // namespace
