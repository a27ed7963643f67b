#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <optional>
#include <utility>

namespace testsupport {

struct FakeHttpRequest {
    QByteArray method;
    // As written on the request line: a path, or an absolute URL when sent to a proxy.
    QByteArray target;
    QList<std::pair<QByteArray, QByteArray>> headers;

    // The first header of that name, compared without case.
    std::optional<QByteArray> header(QByteArrayView name) const;
    int headerCount(QByteArrayView name) const;
};

struct FakeHttpResponse {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // When set, a body of that many bytes is generated and written as the client reads it (constant memory).
    std::optional<qint64> streamedBodySize;
    // Waits this long (real time) before answering.
    int delayMs = 0;
    // Accepts the request and never answers.
    bool neverAnswer = false;
    // Closes the connection after this many body bytes, leaving the answer short of its content length.
    std::optional<qint64> closeAfterBodyBytes;
};

// A small HTTP/1.1 server on 127.0.0.1 (any free port) for tests and benchmarks: every request goes to the
// handler, whose answer is written back with a content length on a kept-alive connection.
class FakeHttpServer : public QObject {
public:
    using Handler = std::function<FakeHttpResponse(const FakeHttpRequest&)>;

    explicit FakeHttpServer(Handler handler = {});
    ~FakeHttpServer() override;

    quint16 port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by path.
    QString url(const QString& path = QStringLiteral("/")) const;

    void setHandler(Handler handler) { handler_ = std::move(handler); }
    const QList<FakeHttpRequest>& requests() const { return requests_; }
    int requestCount() const { return static_cast<int>(requests_.size()); }

    // Stops listening and drops every connection.
    void close();

    // A port on 127.0.0.1 that nothing listens on (just freed).
    static quint16 unusedPort();

private:
    class Connection;
    void onConnection();

    Handler handler_;
    QTcpServer server_;
    quint16 port_ = 0;
    QList<FakeHttpRequest> requests_;
};

// The handler of an HTTP proxy stub: answers every request itself (absolute targets), with the header
// "x-via-proxy: 1". With credentials, a request without the matching "proxy-authorization: Basic" gets a 407
// asking for them.
FakeHttpServer::Handler proxyStubHandler(std::optional<std::pair<QString, QString>> credentials = std::nullopt);

} // namespace testsupport
