#pragma once

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>
#include <chrono>
#include <functional>
#include <kcore.pb.h>
#include <optional>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

namespace standin {

// `url` when FetchUrl may request it: valid, http or https, with a host and a usable port.
std::optional<QUrl> fetchableUrl(const QUrl& url);

// One FetchUrl GET on the Qt thread that owns `network`: follows up to 5 redirects, keeps within the deadline and
// the size limit, and reports once through `done`, then deletes itself.
class FetchJob : public QObject {
public:
    using Done = std::function<void(kcore::FetchUrlResponse)>;
    struct Request {
        QUrl url;
        QByteArray userAgent;
        std::chrono::steady_clock::time_point deadline;
        QSslConfiguration tls;
    };

    static void start(QNetworkAccessManager& network, Request request, Done done);

private:
    struct Failure {
        kcore::FetchUrlError code;
        std::string detail;
    };

    FetchJob(QNetworkAccessManager& network, Request request, Done done);
    void get(const QUrl& url);
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void abortWith(Failure failure);
    void finish(kcore::FetchUrlResponse response);
    void fail(const Failure& failure);

    QNetworkAccessManager& network_;
    Request request_;
    Done done_;
    QNetworkReply* reply_ = nullptr;
    QByteArray body_;
    int redirects_ = 0;
    std::optional<Failure> failure_; // why we ended the transfer ourselves
    std::string certificateError_;   // the first verification error, when the server's certificate was refused
    bool finished_ = false;
};

} // namespace standin
