// A downloaded subscription of 20,000 share links (about 5 MB of Base64), saved to its file, read the way the
// profile parser reads it: the file's text for populateHeaders, then the file decoded for the inner-link scan (there
// are none) and parse, against a plain QByteArray::fromBase64 of the same file's bytes; then the growth of the peak
// resident set over one such read.

#include "features/profile/data/profile_parser.h"
#include "features/profile/data/profile_text_file.h"
#include "bench_support.h"
#include "ratio_reporter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QByteArray makeBody() {
    QByteArray plain;
    for (int i = 0; i < 20000; ++i) {
        plain += "vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@node-" + QByteArray::number(i) +
                 ".provider.example:443?encryption=none&security=tls&sni=cdn.example&type=ws&path=%2Fws#Node%20" +
                 QByteArray::number(i) + "%20Frankfurt\n";
    }
    return plain.toBase64();
}

const QByteArray kBody = makeBody();
std::shared_ptr<ProfileParser> parser;
QString profilePath;
QString bodyPath;

QCoro::Task<void> keep(QCoro::Task<QString> task, QString* out) {
    *out = co_await task;
}

// What the parser does with a downloaded body that holds no inner links; returns the number of lines seen.
qsizetype readSubscription() {
    FlatHeaders response;
    response.values = {{"profile-title", "Bench"}, {"subscription-userinfo", "upload=1; download=2; total=3; expire=4"}};
    // The text read for the headers is let go before the file is read again to expand links.
    const auto headers = [&]() -> platform::Result<PopulatedHeaders, ProfileFailure> {
        const auto content = readProfileText(bodyPath);
        if (!content)
            return std::unexpected(content.error());
        return ProfileParser::populateHeaders(*content, response);
    }();
    QString expanded;
    {
        const auto decoded = readProfileTextDecoded(bodyPath);
        if (!decoded)
            return -1;
        keep(parser->expandLinks(*decoded, HttpCancelToken(), InnerLinkHosts::localToo), &expanded);
    }
    RemoteProfileEntity remote;
    remote.id = QStringLiteral("bench");
    remote.url = QStringLiteral("https://provider.example/sub/token.txt");
    remote.populatedHeaders = headers.value_or(PopulatedHeaders::object());
    const auto parsed = parser->parse(ProfileEntity(remote), profilePath);
    if (!headers || !parsed || parsed->name() != QLatin1String("Bench"))
        return -1;
    return expanded.count(QLatin1Char('\n')) + 1;
}

void BM_ParserReadsSubscription(benchmark::State& state) {
    for (auto _ : state) {
        auto lines = readSubscription();
        benchmark::DoNotOptimize(lines);
    }
}

void BM_FromBase64Baseline(benchmark::State& state) {
    for (auto _ : state) {
        QFile file(bodyPath);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("the body's file can not be read");
        auto bytes = QByteArray::fromBase64(file.readAll());
        benchmark::DoNotOptimize(bytes);
    }
}

BENCHMARK(BM_ParserReadsSubscription)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromBase64Baseline)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    profilePath = dir.filePath(QStringLiteral("bench.tmp.json"));
    bodyPath = dir.filePath(QStringLiteral("body.txt"));
    {
        QFile body(bodyPath);
        if (!body.open(QIODevice::WriteOnly) || body.write(kBody) != kBody.size())
            return 1;
    }
    parser = std::make_shared<ProfileParser>(
        std::make_shared<AppHttpClient>(std::chrono::seconds(15), QStringLiteral("QuillmarshBench/1.0")),
        CoreFetchFunction{});

    // Memory first, while the peak is still that of the set-up.
    const long before = bench::peakRssKib();
    const qsizetype lines = readSubscription();
    const long after = bench::peakRssKib();
    const double bodyKib = static_cast<double>(kBody.size()) / 1024.0;
    std::printf("subscription: %lld lines, body %.0f KiB; peak RSS growth over one read %+ld KiB = %.2fx the body "
                "(goal <= 3x)\n",
                static_cast<long long>(lines), bodyKib, after - before, static_cast<double>(after - before) / bodyKib);
    if (lines != 20001) {
        std::fprintf(stderr, "bench_profile_parser: the subscription was not read whole (%lld lines)\n",
                     static_cast<long long>(lines));
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter("BM_ParserReadsSubscription", "BM_FromBase64Baseline",
                           "20,000-link subscription, parser read vs fromBase64 (goal <= 3x)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool ok = reporter.printSummary();
    benchmark::Shutdown();
    parser.reset();
    return ok ? 0 : 1;
}
