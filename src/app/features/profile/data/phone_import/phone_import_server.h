#pragma once

#include "features/common/lan/lan_http_server.h"
#include "features/profile/data/phone_import/phone_import_page.h"

#include <QObject>
#include <QUrl>

#include <expected>
#include <memory>

// One text a phone sent, with the sender's address. Entries are told apart by identity (their serial), not text.
struct PhoneEntry {
    QString text;
    QString remoteAddress;
    quint64 serial = 0;

    bool operator==(const PhoneEntry& other) const { return serial == other.serial; }
};

// The guarded one-page server a phone on the same network sends a link to: a random six-digit path, a strict Host
// check, local peers only, size limits, at most 20 entries waiting, and a lock after ten wrong requests.
class PhoneImportServer final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maxBodyBytes = 196'608;
    static constexpr qint64 maxTextBytes = 65'536;
    static constexpr int maxPending = 20;
    static constexpr int missesToLock = 10;
    // A form is a link or a pasted configuration: even the largest comes in this time on a slow network.
    static constexpr std::chrono::milliseconds bodyDeadline{10'000};

    // Listens on the address with a port the system picks; the bind's error text when it fails.
    static std::expected<std::unique_ptr<PhoneImportServer>, QString> start(const QHostAddress& address,
                                                                            PhoneImportTexts texts);
    ~PhoneImportServer() override;

    // http://<address>:<port>/<token>
    QUrl url() const;
    bool isLocked() const { return locked_; }
    // One entry was dealt with: one more may wait.
    void handled();
    // Drops every connection and serves nothing more.
    void close();

    // For tests: the transport (peer seam, time limits), the body deadline and the token.
    LanHttpServer& http() { return *http_; }
    void setBodyDeadline(std::chrono::milliseconds deadline) { bodyDeadline_ = deadline; }
    const QString& token() const { return token_; }

    // Equal lengths, then every code unit looked at whatever the differences.
    static bool sameInConstantTime(QByteArrayView expected, QByteArrayView actual);

Q_SIGNALS:
    void entryReceived(const PhoneEntry& entry);
    void lockedNow();

private:
    PhoneImportServer(PhoneImportTexts texts);

    HeadDecision onHead(const LanHttpRequest& request);
    LanHttpResponse onBody(const LanHttpRequest& request, const QByteArray& body);
    bool own(const LanHttpRequest& request) const;
    LanHttpResponse page(int status, const std::optional<QString>& error, bool sent) const;

    PhoneImportTexts texts_;
    QString token_;
    std::unique_ptr<LanHttpServer> http_;
    QByteArray authority_;
    int misses_ = 0;
    int pending_ = 0;
    bool locked_ = false;
    bool closed_ = false;
    quint64 nextSerial_ = 1;
    std::chrono::milliseconds bodyDeadline_ = bodyDeadline;
};

// The headers every answer of the phone import carries.
void addSecurityHeaders(LanHttpResponse& response);
