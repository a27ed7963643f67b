#pragma once

#include "features/common/lan/lan_http_server.h"

#include <QObject>
#include <QUrl>

#include <expected>
#include <memory>

// Offers one file to a phone on the same local network: http://<address>:<port>/<token>/<file name>, the token 18
// random bytes in URL-safe Base64. Peers outside the local network, another Host or another token all get the
// same 404, so nothing about the file leaks to them.
class LanFileServer final : public QObject {
    Q_OBJECT

public:
    static std::expected<std::unique_ptr<LanFileServer>, QString> start(const QHostAddress& address,
                                                                        const QString& filePath);
    ~LanFileServer() override;

    QUrl url() const;
    void close();

    // For tests: the transport and the token.
    LanHttpServer& http() { return *http_; }
    const QString& token() const { return token_; }

    // "application/zip", "text/plain; charset=utf-8" or "application/octet-stream" by the extension.
    static QByteArray contentTypeOf(const QString& fileName);
    // attachment; filename="<name without double quotes>"
    static QByteArray dispositionOf(const QString& fileName);

Q_SIGNALS:
    // A peer received the whole file.
    void downloaded(const QString& remoteAddress);

private:
    explicit LanFileServer(QString filePath);
    HeadDecision onHead(const LanHttpRequest& request);

    QString filePath_;
    QString fileName_;
    QString token_;
    std::unique_ptr<LanHttpServer> http_;
    QByteArray authority_;
    bool closed_ = false;
};
