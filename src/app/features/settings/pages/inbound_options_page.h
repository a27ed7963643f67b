#pragma once

#include "features/settings/widget/option_page.h"
#include "features/settings/widget/preference_rows.h"

class QToolButton;

// The row of the local proxy's secret: bullets, or the secret while revealed; a tap edits it.
class ProxySecretTile final : public PreferenceRow {
    Q_OBJECT

public:
    explicit ProxySecretTile(platform::ProviderContainer& container, QWidget* parent = nullptr);
    bool revealed() const { return revealed_; }
    QToolButton* revealButton() const { return reveal_; }

private:
    void show(const QString& secret);

    platform::ProviderContainer& container_;
    QToolButton* reveal_;
    bool revealed_ = false;
};

// "Share on local network": its switch, and while sharing is on a QR button; the button and a tap on the row open
// the LAN sharing dialog.
PreferenceRow* lanSharingPreferenceRow(platform::ProviderContainer& container, QWidget* parent);

// Edits the proxy secret with the user: typed (trimmed, 4 characters at least), generated, or removed after a
// confirmation.
QCoro::Task<void> editProxySecret(platform::ProviderContainer& container);

// Service mode, the VPN's stack, the local proxy with its port and secret, LAN sharing and the other ports.
class InboundOptionsPage final : public OptionPage {
    Q_OBJECT

public:
    // row: the object name of a row to bring into view and focus (the service mode, from a connection alert).
    explicit InboundOptionsPage(platform::ProviderContainer& container, std::optional<QString> row = std::nullopt,
                                QWidget* parent = nullptr);

private:
    void build() override;
};
