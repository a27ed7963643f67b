// 1,000 GETs of a 1 KiB body from a local server through AppHttpClient (direct route) against a bare
// QNetworkAccessManager doing the same; then the peak memory of streaming 10 MiB and 100 MiB downloads to a file.

#include "core/http_client/app_http_client.h"
#include "fake_http_server.h"
#include "bench_support.h"
#include "ratio_reporter.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

testsupport::FakeHttpServer* server = nullptr;

template <typename Done> void spinUntil(Done done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

struct Outcome {
    bool done = false;
    bool ok = false;
};

QCoro::Task<> track(QCoro::Task<HttpResponse> task, std::shared_ptr<Outcome> outcome) {
    try {
        co_await std::move(task);
        outcome->ok = true;
    } catch (...) {
    }
    outcome->done = true;
}

void BM_AppHttpClientGet(benchmark::State& state) {
    AppHttpClient client(std::chrono::seconds(15), QStringLiteral("QuillmarshBench/1.0"));
    const QString url = server->url(QStringLiteral("/kib"));
    for (auto _ : state) {
        auto outcome = std::make_shared<Outcome>();
        track(client.get(url, {.responseType = HttpResponseType::bytes}), outcome);
        spinUntil([&] { return outcome->done; });
        if (!outcome->ok)
            state.SkipWithError("request failed");
    }
}

// The same job without the client: a manager set up as the client sets up its own, and requests with the same
// attributes (manual redirects, no cookies, no cache, no reused authentication).
void BM_BareNetworkAccessManagerGet(benchmark::State& state) {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    const QUrl url(server->url(QStringLiteral("/kib")));
    for (auto _ : state) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setRawHeader("User-Agent", "QuillmarshBench/1.0");
        QNetworkReply* reply = manager.get(request);
        bool done = false;
        QObject::connect(reply, &QNetworkReply::finished, reply, [&done] { done = true; });
        spinUntil([&] { return done; });
        QByteArray body = reply->readAll();
        benchmark::DoNotOptimize(body);
        if (reply->error() != QNetworkReply::NoError)
            state.SkipWithError("request failed");
        reply->deleteLater();
    }
}

// The process's CPU time: the network work runs on Qt's HTTP thread, which the benchmark thread's time misses.
BENCHMARK(BM_AppHttpClientGet)->Iterations(1000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_BareNetworkAccessManagerGet)->Iterations(1000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

bool download(AppHttpClient& client, qint64 size, const QString& path) {
    server->setHandler([size](const testsupport::FakeHttpRequest&) {
        testsupport::FakeHttpResponse response;
        response.streamedBodySize = size;
        return response;
    });
    auto outcome = std::make_shared<Outcome>();
    track(client.download(server->url(QStringLiteral("/big")), path, std::nullopt), outcome);
    spinUntil([&] { return outcome->done; });
    return outcome->ok && QFile(path).size() == size;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testsupport::FakeHttpServer fake([](const testsupport::FakeHttpRequest&) {
        testsupport::FakeHttpResponse response;
        response.body = QByteArray(1024, 'k');
        return response;
    });
    server = &fake;

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter("BM_AppHttpClientGet", "BM_BareNetworkAccessManagerGet", "GET of 1 KiB");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool summarised = reporter.printSummary();

    QTemporaryDir dir;
    AppHttpClient client(std::chrono::seconds(15), QStringLiteral("QuillmarshBench/1.0"));
    const long start = bench::peakRssKib();
    const bool small = download(client, 10LL << 20, dir.filePath(QStringLiteral("10MiB")));
    const long afterSmall = bench::peakRssKib();
    const bool large = download(client, 100LL << 20, dir.filePath(QStringLiteral("100MiB")));
    const long afterLarge = bench::peakRssKib();
    std::printf("download peak RSS growth: 10 MiB %+ld KiB, 100 MiB %+ld KiB more (peak %ld KiB)%s\n",
                afterSmall - start, afterLarge - afterSmall, afterLarge, small && large ? "" : "  [download FAILED]");
    benchmark::Shutdown();
    return summarised && small && large ? 0 : 1;
}
