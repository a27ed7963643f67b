#pragma once

#include "core/router/dialog/dialog_args.h"
#include "state/providers.h"

#include <QDialog>

#include <functional>

#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

// How to use the local proxy from another application of this machine: the steps, the server, port, user name and
// password as tiles that copy their value, the proxy's links, and optionally "Don't show again", which sets
// "hide-local-proxy-on-pick". Follows the stored port, password and authentication while it is open.
class LocalProxyDialog final : public QDialog {
    Q_OBJECT

public:
    LocalProxyDialog(const ProxyDialogArgs& args, platform::ProviderContainer& container, QWidget* parent);

private:
    // The stored values changed: tiles, links and the check box follow.
    void refresh();
    // Turns the password on, keeping a stored password and making one when there is none.
    void setPassword();
    // A tile that copies what `copied` gives when it is clicked.
    QPushButton* tile(const QString& name, QWidget* parent, std::function<QString()> copied);
    // An edit button beside a tile.
    QToolButton* editButton(const QString& name, QWidget* parent);
    // Shows the editor of one field in place of its row; the other field stops editing.
    void editPort();
    void editPassword();
    void endEditing();

    platform::ProviderContainer& container_;
    std::vector<platform::Subscription> subscriptions_;
    QWidget* addressRow_ = nullptr;
    QWidget* editor_ = nullptr;
    QPushButton* hostTile_ = nullptr;
    QPushButton* portTile_ = nullptr;
    QWidget* noPasswordBar_ = nullptr;
    QWidget* credentialRow_ = nullptr;
    QPushButton* userTile_ = nullptr;
    QPushButton* passwordTile_ = nullptr;
    QCheckBox* dontShowAgain_ = nullptr;
    QToolButton* copyLink_ = nullptr;
    QString fullLink_;
    QString telegramLink_;
    QString password_;
    qint64 port_ = 0;
};
