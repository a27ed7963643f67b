#pragma once

#include "fetch_job.h"

#include <QSslConfiguration>
#include <chrono>
#include <functional>
#include <kcore.pb.h>
#include <memory>
#include <string>

class QObject;
class QThread;

namespace standin {

// FetchUrl's HTTP client: Qt Network on a Qt thread of its own, since the gRPC server's threads run no Qt event
// loop. Requests are handed to that thread and their results handed back. Needs a QCoreApplication in the process.
class HttpFetcher {
public:
    // resolver: how names are looked up (see FetchJob); empty, the system's lookup.
    explicit HttpFetcher(NameResolver resolver = {});
    ~HttpFetcher();
    HttpFetcher(const HttpFetcher&) = delete;
    HttpFetcher& operator=(const HttpFetcher&) = delete;

    // A GET of an http:// or https:// URL that never runs past `timeout` in all (redirects included). A URL that
    // does not name a local host (namesLocalHost) is never led by its redirects into this machine or its own
    // networks: each redirect connects only to an address outside them (isLocalAddress). Header names
    // come back in lower case; failures come back as FetchUrlError codes with a detail text, never as exceptions.
    // The caller's wait also ends, shortly, once `cancelled` says so.
    kcore::FetchUrlResponse fetch(const std::string& url, const std::string& userAgent,
                                  std::chrono::milliseconds timeout, const std::function<bool()>& cancelled = {});

private:
    std::unique_ptr<QThread> thread_;
    QObject* jobs_ = nullptr; // lives on thread_; the running jobs are its children
    QSslConfiguration tls_;                    // the trust anchors: SSL_CERT_FILE, else the system's
    NameResolver resolver_;
};

} // namespace standin
