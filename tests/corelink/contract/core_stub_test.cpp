#include "kcore.grpc.pb.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// A core that answers slowly: unary calls and streams stay open until the caller goes away, and it records what
// it saw of each call.
class HoldingCore final : public kcore::Core::Service {
public:
    grpc::Status SelectOutbound(grpc::ServerContext* context, const kcore::SelectOutboundRequest*,
                                kcommon::Response*) override {
        record("SelectOutbound", context);
        return grpc::Status::OK;
    }
    grpc::Status CoreInfoListener(grpc::ServerContext* context, const kcommon::Empty*,
                                  grpc::ServerWriter<kcore::CoreInfoResponse>* writer) override {
        return holdStream("CoreInfoListener", context, writer);
    }
    grpc::Status LogListener(grpc::ServerContext* context, const kcore::LogRequest*,
                             grpc::ServerWriter<kcore::LogMessage>* writer) override {
        return holdStream("LogListener", context, writer);
    }
    grpc::Status OutboundsInfo(grpc::ServerContext* context, const kcommon::Empty*,
                               grpc::ServerWriter<kcore::OutboundGroupList>* writer) override {
        return holdStream("OutboundsInfo", context, writer);
    }
    grpc::Status MainOutboundsInfo(grpc::ServerContext* context, const kcommon::Empty*,
                                   grpc::ServerWriter<kcore::OutboundGroupList>* writer) override {
        return holdStream("MainOutboundsInfo", context, writer);
    }
    grpc::Status GetSystemInfoStream(grpc::ServerContext* context, const kcommon::Empty*,
                                     grpc::ServerWriter<kcore::SystemInfo>* writer) override {
        return holdStream("GetSystemInfoStream", context, writer);
    }

    // Waits (bounded) until the named call has ended on the server; true when it ended by cancellation.
    bool waitUntilCancelled(const std::string& method) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 10s, [&] { return ended_.contains(method); });
        return cancelled_.contains(method);
    }
    Clock::time_point deadlineSeen(const std::string& method) {
        std::lock_guard lock(mutex_);
        return deadlines_.at(method);
    }

private:
    template <typename Item>
    grpc::Status holdStream(const std::string& method, grpc::ServerContext* context, grpc::ServerWriter<Item>* writer) {
        writer->Write(Item{});
        record(method, context);
        return grpc::Status::CANCELLED;
    }

    void record(const std::string& method, grpc::ServerContext* context) {
        {
            std::lock_guard lock(mutex_);
            deadlines_[method] = context->deadline();
        }
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        while (!context->IsCancelled() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(5ms);
        std::lock_guard lock(mutex_);
        ended_.insert(method);
        if (context->IsCancelled())
            cancelled_.insert(method);
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Clock::time_point> deadlines_;
    std::set<std::string> ended_;
    std::set<std::string> cancelled_;
};

class CoreStubTest : public ::testing::Test {
protected:
    void SetUp() override {
        grpc::ServerBuilder builder;
        builder.RegisterService(&core_);
        server_ = builder.BuildAndStart();
        ASSERT_NE(server_, nullptr);
        stub_ = kcore::Core::NewStub(server_->InProcessChannel(grpc::ChannelArguments{}));
    }
    void TearDown() override {
        if (server_)
            server_->Shutdown(Clock::now() + 5s);
    }

    HoldingCore core_;
    std::unique_ptr<grpc::Server> server_;
    std::unique_ptr<kcore::Core::Stub> stub_;
};

TEST_F(CoreStubTest, callDeadlineTravelsToTheCoreAndEndsTheCall) {
    grpc::ClientContext context;
    const auto sent = Clock::now();
    context.set_deadline(sent + 1s);
    kcore::SelectOutboundRequest request;
    request.set_group_tag("select");
    request.set_outbound_tag("proxy-a");
    kcommon::Response response;

    const grpc::Status status = stub_->SelectOutbound(&context, request, &response);

    EXPECT_EQ(status.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
    ASSERT_TRUE(core_.waitUntilCancelled("SelectOutbound"));
    const auto seen = core_.deadlineSeen("SelectOutbound");
    EXPECT_NE(seen, Clock::time_point::max()) << "the core saw no deadline";
    EXPECT_LE(seen, sent + 2s);
}

struct StreamCase {
    const char* method;
    std::function<grpc::Status(kcore::Core::Stub&, grpc::ClientContext&)> readOneThenCancel;

    friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.method; }
};

template <typename Item>
grpc::Status readOneThenCancel(std::unique_ptr<grpc::ClientReader<Item>> reader, grpc::ClientContext& context) {
    Item item;
    EXPECT_TRUE(reader->Read(&item));
    context.TryCancel();
    while (reader->Read(&item)) {
    }
    return reader->Finish();
}

class CoreStreamCancel : public CoreStubTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(CoreStreamCancel, cancellingTheSubscriptionCancelsTheCallOnTheWire) {
    grpc::ClientContext context;
    const grpc::Status status = GetParam().readOneThenCancel(*stub_, context);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::CANCELLED);
    EXPECT_TRUE(core_.waitUntilCancelled(GetParam().method));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, CoreStreamCancel,
    ::testing::Values(StreamCase{"CoreInfoListener",
                                 [](kcore::Core::Stub& s, grpc::ClientContext& c) {
                                     return readOneThenCancel(s.CoreInfoListener(&c, kcommon::Empty{}), c);
                                 }},
                      StreamCase{"LogListener",
                                 [](kcore::Core::Stub& s, grpc::ClientContext& c) {
                                     kcore::LogRequest request;
                                     request.set_level(kcore::DEBUG);
                                     return readOneThenCancel(s.LogListener(&c, request), c);
                                 }},
                      StreamCase{"OutboundsInfo",
                                 [](kcore::Core::Stub& s, grpc::ClientContext& c) {
                                     return readOneThenCancel(s.OutboundsInfo(&c, kcommon::Empty{}), c);
                                 }},
                      StreamCase{"MainOutboundsInfo",
                                 [](kcore::Core::Stub& s, grpc::ClientContext& c) {
                                     return readOneThenCancel(s.MainOutboundsInfo(&c, kcommon::Empty{}), c);
                                 }},
                      StreamCase{"GetSystemInfoStream",
                                 [](kcore::Core::Stub& s, grpc::ClientContext& c) {
                                     return readOneThenCancel(s.GetSystemInfoStream(&c, kcommon::Empty{}), c);
                                 }}),
    [](const ::testing::TestParamInfo<StreamCase>& param) { return std::string(param.param.method); });

} // namespace
