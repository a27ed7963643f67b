#pragma once

#include "core/http_client/http_response_reader.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>
#include <chrono>
#include <functional>
#include <kcore.pb.h>
#include <optional>
#include <string>

class QTcpSocket;

namespace standin {

// `url` when FetchUrl may request it: valid, http or https, with a host and a usable port.
std::optional<QUrl> fetchableUrl(const QUrl& url);

// Looks a name up and calls done once with its addresses (empty: not found), unless context goes first. Empty: the
// system's lookup. Tests give names addresses of their own.
using NameResolver =
    std::function<void(const QString& host, QObject* context, std::function<void(QList<QHostAddress>)> done)>;

// One FetchUrl GET on the calling Qt thread, over a socket of its own (HTTP/1.1, "Connection: close") read by the
// client's strict response reader: a body counts only when it ends as its framing says. Follows up to 5 redirects
// (never from https to http), keeps within the deadline and the size limit, reports once through `done`, then
// deletes itself. `owner` (a QObject of that thread) holds it meanwhile.
class FetchJob : public QObject {
public:
    using Done = std::function<void(kcore::FetchUrlResponse)>;
    struct Request {
        QUrl url;
        QByteArray userAgent;
        std::chrono::steady_clock::time_point deadline;
        QSslConfiguration tls;
        // Set: every redirect looks its host up and connects only to an address this accepts (the one it checked);
        // one whose addresses are all refused fails. The first request goes where the caller's URL says.
        std::function<bool(const QHostAddress&)> redirectAllowed;
        // Set: every request looks its host up here, and connects to the address it gives.
        NameResolver resolver;
    };

    static void start(QObject& owner, Request request, Done done);

private:
    struct Failure {
        kcore::FetchUrlError code;
        std::string detail;
    };

    FetchJob(QObject& owner, Request request, Done done);
    void get(const QUrl& url);
    void connectTo(const QList<QHostAddress>& addresses, bool checked);
    void sendRequest();
    void onReadyRead();
    void onClosed();
    void onSocketError(QAbstractSocket::SocketError error);
    void onAnswer();
    void dropSocket();
    void finish(kcore::FetchUrlResponse response);
    void fail(const Failure& failure);

    Request request_;
    Done done_;
    QUrl url_;
    QTcpSocket* socket_ = nullptr;
    HttpResponseReader reader_;
    bool headChecked_ = false;
    QByteArray body_;
    int redirects_ = 0;
    std::string certificateError_; // the first verification error, when the server's certificate was refused
    bool finished_ = false;
};

} // namespace standin
