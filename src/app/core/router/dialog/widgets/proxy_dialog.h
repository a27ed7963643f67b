#pragma once

#include "async/subscription.h"
#include "core/router/dialog/dialog_args.h"
#include "state/providers.h"

#include <QDialog>

#include <vector>

class ProxyForm;
class QCheckBox;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

// How to use the core's proxy: for this machine (the local form) or for other devices of the network (the LAN
// form), chosen with a two-segment switch. In the tun and router modes only the LAN form is offered, without the
// switch. Below the form: optionally "Don't show again", then "Copy link" (its menu copies the Telegram or the
// full link) and Close.
class ProxyDialog final : public QDialog {
    Q_OBJECT

public:
    ProxyDialog(const ProxyDialogArgs& args, platform::ProviderContainer& container, QWidget* parent);

    // Whether the LAN form is shown.
    bool showsOtherDevices() const;

private:
    // Builds the form the mode and the choice ask for; the LAN form is made anew each time it comes back.
    void showForm();
    void followLinks();

    platform::ProviderContainer& container_;
    ProxyDialogArgs args_;
    bool otherDevices_;
    bool tunnelMode_ = false;
    QWidget* switch_;
    QPushButton* thisDevice_;
    QPushButton* others_;
    QVBoxLayout* formHost_;
    ProxyForm* form_ = nullptr;
    QCheckBox* dontShowAgain_ = nullptr;
    QToolButton* copyLink_;
    std::vector<platform::Subscription> subscriptions_;
};
