#pragma once

#include "async/subscription.h"
#include "state/providers.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class ProxyFields;

// The two links of one proxy: the socks link and the Telegram proxy link.
struct ProxyLinkPair {
    QString full;
    QString telegram;
};

// A form of the proxy dialog: what it shows in its body, and the links its "Copy link" button offers.
class ProxyForm : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual std::optional<ProxyLinkPair> links() const = 0;
    virtual bool showCopyLink() const = 0;

Q_SIGNALS:
    // The links or whether the button is shown changed.
    void linksChanged();
};

// How to use the local proxy from another application of this machine: the steps, then the server, port, user
// name and password. Follows the stored port, password and authentication.
class LocalProxyDialog final : public ProxyForm {
    Q_OBJECT

public:
    LocalProxyDialog(platform::ProviderContainer& container, QWidget* parent);

    std::optional<ProxyLinkPair> links() const override { return links_; }
    bool showCopyLink() const override { return true; }

private:
    void refresh();

    platform::ProviderContainer& container_;
    ProxyFields* fields_;
    ProxyLinkPair links_;
    std::vector<platform::Subscription> subscriptions_;
};
