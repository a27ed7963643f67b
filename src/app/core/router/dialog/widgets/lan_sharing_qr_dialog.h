#pragma once

#include "core/router/dialog/widgets/local_proxy_dialog.h"

#include <QHostAddress>

class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;

// The LAN form of the proxy dialog: a QR code and the values another device of the same network needs. The
// machine's LAN address is asked once (at most 10 s); without one the QR code gives way to "No local network
// found" and the IP tile shows 127.0.0.1. While sharing is off the body is dimmed and inert under "Turn on sharing".
class LanSharingQrDialog final : public ProxyForm {
    Q_OBJECT

public:
    LanSharingQrDialog(platform::ProviderContainer& container, QWidget* parent);

    std::optional<ProxyLinkPair> links() const override;
    bool showCopyLink() const override;

    // The lookup ended (none: no address found).
    void addressFound(std::optional<QHostAddress> address);

private:
    void refresh();
    // A LAN address: the lookup ended with an address that is not a loopback address.
    bool hasLanAddress() const;

    platform::ProviderContainer& container_;
    bool lookupDone_ = false;
    std::optional<QHostAddress> address_;
    QWidget* body_;
    QStackedWidget* code_;
    QWidget* placeholder_;
    QWidget* placeholderBusy_;
    QWidget* placeholderNone_;
    QWidget* qr_ = nullptr;
    QString qrText_;
    ProxyFields* fields_;
    QWidget* overlay_;
    std::vector<platform::Subscription> subscriptions_;
};
