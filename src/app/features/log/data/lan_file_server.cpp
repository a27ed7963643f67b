/*
 * Serves a single file over HTTP to devices on the local network. start binds the transport first
 * and then records the host and port it got, which onHead needs to compare the Host header. A
 * request is decided from its head alone: peer, host and token come before the method, and the
 * file is opened last, anew for each accepted request. A GET streams the file, and its delivery is
 * signalled unless the server was closed meanwhile.
 */
#include "features/log/data/lan_file_server.h"

#include "features/common/lan/local_network.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {

void addFileSafetyHeaders(LanHttpResponse& response) {
    response.set("cache-control", "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Referrer-Policy", "no-referrer");
}

LanHttpResponse filePlain(int status, QByteArray reason, const QByteArray& text) {
    LanHttpResponse response = plainResponse(status, std::move(reason), text);
    addFileSafetyHeaders(response);
    return response;
}

QString makeFileToken() {
    QByteArray bytes(18, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                         reinterpret_cast<quint32*>(bytes.data() + bytes.size()));
    // 18 bytes make 24 Base64 characters without padding. The URL-safe alphabet has no slash, so
    // the token stays one segment of the path that onHead splits.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

} // namespace

QByteArray LanFileServer::contentTypeOf(const QString& fileName) {
    // Only the last extension counts, in any letter case: "LOGS.ZIP" is a zip, while "app.log.gz"
    // gives "gz" and falls through to the general type.
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == u"zip"_s)
        return "application/zip";
    if (extension == u"txt"_s || extension == u"log"_s)
        return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

QByteArray LanFileServer::dispositionOf(const QString& fileName) {
    QString name = fileName;
    // A double quote would end the quoted file name early, so a"b.txt is sent as ab.txt.
    name.remove(u'"');
    // A header value carries no line breaks.
    name.remove(u'\r');
    name.remove(u'\n');
    return "attachment; filename=\"" + name.toUtf8() + '"';
}

// Members are initialised in the order of their declaration, and fileName_ is taken from
// filePath_, so filePath_ must stay declared before it. onHead answers each request itself; the
// second callback is only a 404 for a request that would get as far as its body.
LanFileServer::LanFileServer(QString filePath)
    : filePath_(std::move(filePath))
    , fileName_(QFileInfo(filePath_).fileName())
    , token_(makeFileToken())
    , http_(std::make_unique<LanHttpServer>([this](const LanHttpRequest& request) { return onHead(request); },
                                            [](const LanHttpRequest&, const QByteArray&) {
                                                return filePlain(404, "Not found", "Not found");
                                            })) {}

LanFileServer::~LanFileServer() {
    close();
}

std::expected<std::unique_ptr<LanFileServer>, QString> LanFileServer::start(const QHostAddress& address,
                                                                          const QString& filePath) {
    std::unique_ptr<LanFileServer> server(new LanFileServer(filePath));
    if (!server->http_->listen(address, 0))
        return std::unexpected(server->http_->errorString());
    // The port is known only after listen, as 0 leaves the choice to the system. Lower case
    // matches the comparison in onHead.
    server->authority_ = server->url().authority().toLower().toUtf8();
    return server;
}

QUrl LanFileServer::url() const {
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(http_->address().toString());
    url.setPort(http_->port());
    url.setPath(u'/' + token_ + u'/' + fileName_);
    return url;
}

void LanFileServer::close() {
    if (closed_)
        return;
    // Set before the transport closes, so a delivery reported during that call no longer emits
    // downloaded.
    closed_ = true;
    http_->close();
}

HeadDecision LanFileServer::onHead(const LanHttpRequest& request) {
    if (request.peer.isNull() || !isLocalNetwork(request.peer))
        return filePlain(404, "Not found", "Not found");
    const auto host = request.header("host");
    if (!host || host->toLower() != authority_)
        return filePlain(404, "Not found", "Not found");
    // The path "/abc/app.log" splits into "", "abc" and "app.log", which puts the token at index
    // 1. The name after it is not compared.
    const QList<QByteArray> segments = request.path.split('/');
    if (segments.size() < 2 || segments[1] != token_.toLatin1())
        return filePlain(404, "Not found", "Not found");
    // Checked after the token, so a 405 goes only to a peer that knows the address.
    if (request.method != "GET" && request.method != "HEAD") {
        LanHttpResponse response = filePlain(405, "Method not allowed", "Method not allowed");
        response.set("allow", "GET, HEAD");
        return response;
    }
    auto file = std::make_shared<QFile>(filePath_);
    if (!file->open(QIODevice::ReadOnly))
        return filePlain(500, "Error", "Error");
    LanHttpResponse response;
    response.set("content-type", contentTypeOf(fileName_));
    response.set("content-length", QByteArray::number(file->size()));
    response.set("Content-Disposition", dispositionOf(fileName_));
    addFileSafetyHeaders(response);
    // HEAD gets the same headers, length included, but no stream; its file closes when this method
    // returns.
    if (request.method == "GET") {
        // The size has to be read before the move, which leaves the pointer null.
        response.streamLength = file->size();
        response.stream = std::move(file);
        response.onDelivered = [this, peer = request.peer.toString()] {
            if (!closed_)
                Q_EMIT downloaded(peer);
        };
    }
    return response;
}
