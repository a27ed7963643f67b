#pragma once

#include "core/http_client/app_http_client.h"
#include "fake_clock.h"
#include "fake_http_server.h"
#include "task_probe.h"
#include "temp_dir.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace httptest {

inline const QString userAgent = QStringLiteral("QuillmarshTest/1.0 (linux)");

// What a request ended with: the response, or the HttpRequestError it threw.
struct Ended {
    std::optional<HttpResponse> response;
    std::optional<HttpRequestError> error;
};

inline Ended outcomeOf(const testsupport::TaskProbe<HttpResponse>& probe) {
    Ended ended;
    ended.response = probe.value;
    if (probe.exception) {
        try {
            std::rethrow_exception(probe.exception);
        } catch (const HttpRequestError& error) {
            ended.error = error;
        } catch (...) {
            ADD_FAILURE() << "a request threw something else than an HttpRequestError";
        }
    }
    return ended;
}

// Waits (bounded) for the task to end.
inline Ended finish(const std::shared_ptr<testsupport::TaskProbe<HttpResponse>>& probe, int timeoutMs = 30000) {
    EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }, timeoutMs));
    return outcomeOf(*probe);
}

inline testsupport::FakeHttpResponse text(int status, QByteArray body = {}) {
    testsupport::FakeHttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

// A client on a fake clock: its time-outs and retry delays move only when the test advances it.
class HttpClientTest : public ::testing::Test {
protected:
    testsupport::FakeClock clock;
    testsupport::FakeHttpServer server;
    AppHttpClient client{std::chrono::seconds(15), userAgent, clock};
};

inline std::optional<HttpErrorCause::Type> causeOf(const Ended& ended) {
    if (!ended.error || !ended.error->cause)
        return std::nullopt;
    return ended.error->cause->type;
}

// Downloads into a private folder, one request each (no retries unless asked for).
class HttpFileTest : public HttpClientTest {
protected:
    QTemporaryDir dir = testsupport::makeTempDir();
    QString target = dir.filePath(QStringLiteral("profile.json"));

    Ended download(const QString& url, HttpDownloadOptions options = {.retry = false}) {
        return finish(testsupport::probe(client.download(url, target, std::nullopt, std::move(options))), 30000);
    }
    QStringList leftovers() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
    QByteArray stored() const {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace httptest
