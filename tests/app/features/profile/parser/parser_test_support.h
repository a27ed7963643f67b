/*
 * Puts a ProfileParser together with a real AppHttpClient, a loopback server, a scripted core and
 * one fake clock that all but the server share. A test first scripts the core and the server, then
 * start() launches the lazy task and hands back a probe. While that runs, the test can advance the
 * clock or cancel. finish() waits for the probe, within a bound, and turns it into a plain result.
 */
#pragma once

#include "core/http_client/app_http_client.h"
#include "features/profile/data/cancellable_delay.h"
#include "features/profile/data/profile_parser.h"
#include "fake_clock.h"
#include "fake_http_server.h"
#include "task_probe.h"
#include "temp_dir.h"
#include "wait.h"

#include <QFile>
#include <gtest/gtest.h>
#include <kcore.pb.h>

#include <deque>
#include <stdexcept>

namespace parsertest {

inline const QString userAgent = QStringLiteral("QuillmarshTest/1.0 (linux)");

// A scripted core: each FetchUrl call takes the next behaviour (the last one repeats).
struct FakeCore {
    // With neither a reply nor hang set, the call fails as unavailable, which is also what an
    // empty script gives.
    struct Behaviour {
        std::optional<kcore::FetchUrlResponse> reply;
        // Waits until the call is cancelled (then fails like a cancelled call).
        bool hang = false;
    };
    // Held by shared_ptr, because the function given to the parser and calls still suspended use
    // it as well as the test.
    struct State {
        std::deque<Behaviour> script;
        QStringList urls;
        QStringList userAgents;
        int calls = 0;
        testsupport::FakeClock* clock = nullptr;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    void answer(kcore::FetchUrlResponse reply) { state->script.push_back({std::move(reply), false}); }
    void unavailable() { state->script.push_back({std::nullopt, false}); }
    void hang() { state->script.push_back({std::nullopt, true}); }

    // Static with parameters by value: the coroutine frame then owns what it needs after a
    // suspension, whatever becomes of the lambda that started it.
    static QCoro::Task<kcore::FetchUrlResponse> run(std::shared_ptr<State> state, QString url, QString ua,
                                                    HttpCancelToken cancel) {
        // Recorded before the outcome is chosen, so failed and hanging calls count too.
        ++state->calls;
        state->urls.append(url);
        state->userAgents.append(ua);
        // A copy, since pop_front() destroys the front entry. A script of A, B answers three calls
        // with A, B, B.
        const Behaviour behaviour = state->script.empty() ? Behaviour{} : state->script.front();
        if (state->script.size() > 1)
            state->script.pop_front();
        if (behaviour.hang) {
            // The hour is on the fake clock. Whether it passes or the token is cancelled, the call
            // ends in the throw below.
            co_await waitOrCancel(*state->clock, std::chrono::hours(1), cancel);
            throw std::runtime_error("CANCELLED: call cancelled");
        }
        if (!behaviour.reply)
            throw std::runtime_error("UNAVAILABLE: failed to connect to all addresses");
        co_return *behaviour.reply;
    }

    CoreFetchFunction function() {
        return [state = state](QString url, QString ua, HttpCancelToken cancel) {
            return run(state, std::move(url), std::move(ua), std::move(cancel));
        };
    }
};

inline kcore::FetchUrlResponse coreReply(int status, std::string body = {},
                                         std::vector<std::pair<std::string, std::string>> headers = {},
                                         kcore::FetchUrlError error = kcore::FETCH_URL_ERROR_NONE,
                                         std::string detail = {}) {
    kcore::FetchUrlResponse reply;
    reply.set_status_code(status);
    reply.set_body(std::move(body));
    reply.set_error(error);
    reply.set_error_detail(std::move(detail));
    for (auto& [name, value] : headers) {
        auto* header = reply.add_headers();
        header->set_name(name);
        header->set_value(value);
    }
    return reply;
}

inline testsupport::FakeHttpResponse answer(int status, QByteArray body = {},
                                            QList<std::pair<QByteArray, QByteArray>> headers = {}) {
    testsupport::FakeHttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers = std::move(headers);
    return response;
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    // An unreadable file looks like an empty one, so absence needs its own check with
    // QFile::exists.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A failed ASSERT leaves this function but not the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

template <typename T> using Outcome = platform::Result<T, ProfileFailure>;

// Runs a lazy task to its end (bounded), driving nothing else.
template <typename T>
std::shared_ptr<testsupport::TaskProbe<Outcome<T>>> start(const platform::LazyTask<T, ProfileFailure>& task) {
    return testsupport::probe(task());
}

// A timeout or an exception is recorded as a test failure, and the missing value then becomes an
// unexpected failure, so the caller still gets a result to inspect.
template <typename T> Outcome<T> finish(const std::shared_ptr<testsupport::TaskProbe<Outcome<T>>>& probe) {
    EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }, 20000));
    EXPECT_FALSE(probe->exception) << "the task threw instead of failing";
    if (!probe->value)
        return std::unexpected(ProfileFailure::unexpected());
    return *probe->value;
}

template <typename T> Outcome<T> finish(const platform::LazyTask<T, ProfileFailure>& task) {
    return finish(start(task));
}

// A parser on a fake clock and a scripted core, with the loopback server for the client's own requests.
class ParserTest : public ::testing::Test {
protected:
    ParserTest() { core.state->clock = &clock; }

    QString path(const QString& name = QStringLiteral("p.tmp.json")) const { return dir.filePath(name); }

    // Declared ahead of client and parser, whose initializers take it; members are built in this
    // order and destroyed in reverse.
    testsupport::FakeClock clock;
    testsupport::FakeHttpServer server;
    QTemporaryDir dir = testsupport::makeTempDir();
    std::shared_ptr<AppHttpClient> client = std::make_shared<AppHttpClient>(std::chrono::seconds(15), userAgent, clock);
    FakeCore core;
    std::shared_ptr<ProfileParser> parser = std::make_shared<ProfileParser>(client, core.function(), clock);
};

} // namespace parsertest
