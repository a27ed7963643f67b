#pragma once

#include "features/settings/data/config_options.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QToolButton;

// The values another program or device needs: the host and port tiles, then the user name and password tiles or
// a bar offering a password. Port and password are edited in place, one at a time; the tiles copy their value.
class ProxyFields final : public QWidget {
    Q_OBJECT

public:
    struct Config {
        QString hostLabel;
        // Where the port editor stores.
        const ConfigOptions::Option<qint64>* portOption = nullptr;
        std::function<void()> onSetPassword;
        // Offered by the password editor when set.
        std::function<QCoro::Task<void>()> onRemovePassword;
    };

    ProxyFields(platform::ProviderContainer& container, Config config, QWidget* parent);

    // None while the host is being looked up: the tile shows a placeholder and copies nothing.
    void setHost(const std::optional<QString>& host);
    void setPort(qint64 port);
    // Empty: no password.
    void setPassword(const QString& password);

private:
    QPushButton* tile(const QString& name, std::function<QString()> copied);
    QToolButton* editButton(const QString& name);
    void editPort();
    void editPassword();
    void endEditing();
    void refresh();

    platform::ProviderContainer& container_;
    Config config_;
    std::optional<QString> host_;
    qint64 port_ = 0;
    QString password_;
    QWidget* addressRow_ = nullptr;
    QWidget* editor_ = nullptr;
    QPushButton* hostTile_ = nullptr;
    QPushButton* portTile_ = nullptr;
    QWidget* noPasswordBar_ = nullptr;
    QWidget* credentialRow_ = nullptr;
    QPushButton* passwordTile_ = nullptr;
};
