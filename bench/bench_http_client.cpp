// 1,000 GETs of a 1 KiB body from a local server through AppHttpClient (direct route) against a bare
// QNetworkAccessManager doing the same; then a 256 MiB download to a file from a server on its own thread (so the
// network can outpace this thread): the growth of the peak resident set above the idle process, and the throughput
// against a plain QNetworkAccessManager download of the same body to a file.

#include "core/http_client/app_http_client.h"
#include "fake_http_server.h"
#include "hostile_http_server.h"
#include "bench_support.h"
#include "ratio_reporter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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
// attributes (manual redirects, no cookies, no cache, no reused authentication). The client's exchange opens a
// connection for each request ("Connection: close"), so these requests ask for the same instead of reusing one.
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
        request.setRawHeader("Connection", "close");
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

constexpr qint64 bodySize = 256LL << 20;

bool clientDownload(AppHttpClient& client, const QString& url, const QString& path) {
    auto outcome = std::make_shared<Outcome>();
    // As an update download does: the asset's size is the cap.
    track(client.download(url, path, std::nullopt, {.maxBytes = bodySize}), outcome);
    spinUntil([&] { return outcome->done; });
    return outcome->ok && QFile(path).size() == bodySize;
}

bool plainDownload(const QString& url, const QString& path) {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
    bool done = false;
    QObject::connect(reply, &QIODevice::readyRead, reply, [&] { file.write(reply->readAll()); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [&] {
        file.write(reply->readAll());
        done = true;
    });
    spinUntil([&] { return done; });
    const bool ok = reply->error() == QNetworkReply::NoError;
    delete reply;
    file.close();
    return ok && QFile(path).size() == bodySize;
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
    testsupport::HostileHttpServer big(
        {.head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(bodySize) + "\r\n\r\n",
         .streamBytes = bodySize});
    AppHttpClient client(std::chrono::seconds(15), QStringLiteral("QuillmarshBench/1.0"));
    // The client's download first: the plain one may hold the body in memory and would raise the peak.
    const long idle = bench::peakRssKib();
    QElapsedTimer clock;
    clock.start();
    const bool viaClient = clientDownload(client, big.url(), dir.filePath(QStringLiteral("client")));
    const double clientSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const long growth = bench::peakRssKib() - idle;
    QFile::remove(dir.filePath(QStringLiteral("client")));
    clock.restart();
    const bool plain = plainDownload(big.url(), dir.filePath(QStringLiteral("plain")));
    const double plainSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const double mib = static_cast<double>(bodySize) / (1 << 20);
    const double ratio = plainSeconds / clientSeconds;
    const bool memoryMet = growth <= 16 * 1024;
    const bool speedMet = ratio >= 0.8;
    std::printf("256 MiB to a file: peak RSS growth %+ld KiB above idle (goal <= 16384) %s\n", growth,
                memoryMet ? "met" : "NOT MET");
    std::printf("throughput: AppHttpClient %.0f MiB/s, plain QNetworkAccessManager %.0f MiB/s, ratio %.2fx "
                "(goal >= 0.8x) %s%s\n",
                mib / clientSeconds, mib / plainSeconds, ratio, speedMet ? "met" : "NOT MET",
                viaClient && plain ? "" : "  [download FAILED]");
    benchmark::Shutdown();
    return summarised && viaClient && plain && memoryMet && speedMet ? 0 : 1;
}
