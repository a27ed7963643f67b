// Core calls through the client's gRPC adaptor (callback API, completions handed to the GUI thread, coroutines and
// platform streams) against the same calls through plain generated blocking gRPC code, both over mutual TLS on
// loopback. Unary: GetSystemInfo on the stand-in core, which the client starts and connects to as it does at
// run time. Stream: 10,000 LogListener messages from an in-process server that sends them as fast as it can (the
// stand-in's streams are paced: 1 Hz system info, the last 100 log lines).

#include "korvanecore/core_interface/core_client.h"
#include "korvanecore/core_interface/core_interface_desktop.h"
#include "korvanecore/core_interface/grpc_client_identity.h"
#include "korvanecore/core_interface/loopback_channel.h"
#include "korvanecore/core_interface/mtls_channel_cred.h"
#include "bench_support.h"
#include "ratio_reporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <future>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <kcore.grpc.pb.h>

namespace {

constexpr int kStreamMessages = 10'000;

std::shared_ptr<CoreClient> gCoreClient;        // the adaptor, on the stand-in
std::shared_ptr<grpc::Channel> gStandinChannel; // the same mutual-TLS channel
std::shared_ptr<grpc::Channel> gStreamChannel;  // mutual TLS to the in-process streaming server

template <typename Task> void runToEnd(Task task, const bool& done) {
    (void)task;
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QCoro::Task<void> oneUnary(bool& done) {
    auto info = co_await gCoreClient->getSystemInfo({});
    benchmark::DoNotOptimize(info);
    done = true;
}

void BM_AdaptorUnary(benchmark::State& state) {
    for (auto _ : state) {
        bool done = false;
        runToEnd(oneUnary(done), done);
    }
}

void BM_RawUnary(benchmark::State& state) {
    auto stub = kcore::Core::NewStub(gStandinChannel);
    for (auto _ : state) {
        grpc::ClientContext context;
        kcore::SystemInfo info;
        const auto status = stub->GetSystemInfo(&context, kcommon::Empty(), &info);
        if (!status.ok())
            state.SkipWithError(status.error_message().c_str());
        benchmark::DoNotOptimize(info);
    }
}

void BM_AdaptorStream(benchmark::State& state) {
    CoreClient client(gStreamChannel);
    for (auto _ : state) {
        int received = 0;
        bool done = false;
        auto subscription = client.logListener().listen(
            [&](const kcore::LogMessage& message) {
                benchmark::DoNotOptimize(message);
                ++received;
            },
            {}, [&] { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (received != kStreamMessages)
            state.SkipWithError("the stream lost messages");
    }
}

void BM_RawStream(benchmark::State& state) {
    auto stub = kcore::Core::NewStub(gStreamChannel);
    for (auto _ : state) {
        grpc::ClientContext context;
        auto reader = stub->LogListener(&context, kcore::LogRequest());
        kcore::LogMessage message;
        int received = 0;
        while (reader->Read(&message)) {
            benchmark::DoNotOptimize(message);
            ++received;
        }
        if (!reader->Finish().ok() || received != kStreamMessages)
            state.SkipWithError("the stream failed");
    }
}

// Where the adaptor's time goes, between the two: gRPC's callback API on the same channel with the result taken on
// gRPC's own thread (no hop to the GUI thread, no coroutine). Adaptor over this is the hop and the coroutine; this
// over the blocking call is the callback API itself.
void BM_CallbackUnary(benchmark::State& state) {
    auto stub = kcore::Core::NewStub(gStandinChannel);
    for (auto _ : state) {
        grpc::ClientContext context;
        kcore::SystemInfo info;
        std::promise<grpc::Status> done;
        stub->async()->GetSystemInfo(&context, &kcommon::Empty::default_instance(), &info,
                                     [&done](grpc::Status status) { done.set_value(std::move(status)); });
        if (!done.get_future().get().ok())
            state.SkipWithError("the call failed");
        benchmark::DoNotOptimize(info);
    }
}

// The stream through the callback API, read on gRPC's threads; the benchmark thread waits for its end.
class CountingReader final : public grpc::ClientReadReactor<kcore::LogMessage> {
public:
    explicit CountingReader(kcore::Core::Stub& stub) {
        stub.async()->LogListener(&context_, &request_, this);
        StartRead(&message_);
        StartCall();
    }
    void OnReadDone(bool ok) override {
        if (!ok)
            return;
        benchmark::DoNotOptimize(message_);
        ++received_;
        StartRead(&message_);
    }
    void OnDone(const grpc::Status& status) override { done_.set_value(status.ok() ? received_ : -1); }
    int wait() { return done_.get_future().get(); }

private:
    grpc::ClientContext context_;
    kcore::LogRequest request_;
    kcore::LogMessage message_;
    int received_ = 0;
    std::promise<int> done_;
};

void BM_CallbackStream(benchmark::State& state) {
    auto stub = kcore::Core::NewStub(gStreamChannel);
    for (auto _ : state) {
        CountingReader reader(*stub);
        if (reader.wait() != kStreamMessages)
            state.SkipWithError("the stream failed");
    }
}

BENCHMARK(BM_AdaptorUnary)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CallbackUnary)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CallbackStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawUnary)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_AdaptorStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sends 10,000 log lines to every LogListener call, one write after the other.
class StreamingCore final : public kcore::Core::CallbackService {
    grpc::ServerWriteReactor<kcore::LogMessage>* LogListener(grpc::CallbackServerContext*,
                                                             const kcore::LogRequest*) override {
        class Writer final : public grpc::ServerWriteReactor<kcore::LogMessage> {
        public:
            Writer() {
                message_.set_message("core: a line of the core's log, about as long as a usual one");
                next();
            }
            void OnWriteDone(bool ok) override {
                if (!ok)
                    Finish(grpc::Status::CANCELLED);
                else
                    next();
            }
            void OnDone() override { delete this; }

        private:
            void next() {
                if (sent_++ == kStreamMessages)
                    Finish(grpc::Status::OK);
                else
                    StartWrite(&message_);
            }
            kcore::LogMessage message_;
            int sent_ = 0;
        };
        return new Writer;
    }
};

QCoro::Task<void> setUp(CoreInterfaceDesktop& core, AppDirectoriesEntity directories, QString& result) {
    result = co_await core.setup(directories, false, 1);
}

QCoro::Task<void> shutDown(CoreInterfaceDesktop& core, bool& stopped) {
    co_await core.shutdown();
    stopped = true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // The stand-in core, started the way the client starts it.
    QTemporaryDir root;
    const AppDirectoriesEntity directories{root.filePath(QStringLiteral("base")), root.filePath(QStringLiteral("tmp")),
                                           root.filePath(QStringLiteral("work"))};
    for (const QString& dir : {directories.baseDir, directories.tempDir, directories.workingDir})
        QDir().mkpath(dir);
    const QString binDir = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    CoreInterfaceDesktop core(platform::Clock::system(),
                              CoreLocations::in(binDir, qEnvironmentVariable("QUILLMARSH_CORE_DIR", binDir)), {},
                              bench::freeLoopbackPort());
    QString result = QStringLiteral("pending");
    auto setting = setUp(core, directories, result);
    while (result == QStringLiteral("pending"))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!result.isEmpty()) {
        std::fprintf(stderr, "bench_corelink_calls: %s\n", qPrintable(result));
        return 1;
    }
    gCoreClient = core.fgClient();
    gStandinChannel = core.channel();

    // The streaming server, with mutual TLS like the core's.
    const auto server = GrpcClientIdentity::generate();
    const auto client = GrpcClientIdentity::generate();
    StreamingCore service;
    grpc::SslServerCredentialsOptions tls(GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_BUT_DONT_VERIFY);
    tls.pem_key_cert_pairs.push_back({server.privateKeyPem.toStdString(), server.certificatePem.toStdString()});
    int port = 0;
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(tls), &port);
    builder.RegisterService(&service);
    auto streamServer = builder.BuildAndStart();
    gStreamChannel = makeLoopbackChannel(
        LoopbackChannelKind::MutualTls, static_cast<quint16>(port),
        MTLSChannelCredentials::fromPem(client.certificatePem, client.privateKeyPem, server.certificatePem.toUtf8())
            .credentials());

    RatioReporter reporter(
        {{"BM_AdaptorUnary", "BM_RawUnary", "unary GetSystemInfo through the adaptor", "call"},
         {"BM_AdaptorStream", "BM_RawStream", "stream of 10,000 messages through the adaptor", "stream"},
         {"BM_CallbackUnary", "BM_RawUnary", "  of which the callback API itself (no hop)", "call"},
         {"BM_AdaptorUnary", "BM_CallbackUnary", "  of which the hop to the GUI thread and the coroutine", "call"},
         {"BM_CallbackStream", "BM_RawStream", "  stream: the callback API itself (no hop)", "stream"},
         {"BM_AdaptorStream", "BM_CallbackStream", "  stream: the hop to the GUI thread and the delivery", "stream"}},
        RatioReporter::Time::Wall);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();

    gCoreClient.reset();
    gStandinChannel.reset();
    gStreamChannel.reset();
    streamServer->Shutdown();
    bool stopped = false;
    auto stopping = shutDown(core, stopped);
    while (!stopped)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return 0;
}
