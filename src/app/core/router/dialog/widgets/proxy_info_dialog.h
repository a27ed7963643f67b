#pragma once

#include "async/subscription.h"
#include "core/router/dialog/proxy_dialog_args.h"
#include "features/profile/model/profile_entity.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <memory>
#include <vector>

namespace platform {
class ProviderContainer;
}
class IPCountryFlag;
class OutboundInfoWidget;
class PreferenceRow;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;
class Translations;

// Everything known about one outbound, followed live by its tag (the proxy list's group, then the core's main
// groups, then the outbound as opened): flag, name, type and status chips, the details body, the Psiphon region
// of a chain hop, the pin switch of a profile that keeps only its top proxies, and Share and Edit (copy into a new
// local profile) for outbounds that stand alone.
class ProxyInfoDialog : public QDialog {
    Q_OBJECT
public:
    ProxyInfoDialog(const ProxyInfoDialogArgs& args, platform::ProviderContainer& container, QWidget* parent = nullptr);
    ~ProxyInfoDialog() override;

    const kcore::OutboundInfo& shown() const { return shown_; }

    // The proxy's standalone configuration from the active profile's raw content, else its generated one; throws
    // std::runtime_error with the reason when neither holds it.
    static QCoro::Task<QString> loadConfig(platform::ProviderContainer& container, kcore::OutboundInfo info);

private:
    void refresh();
    void showHeader();
    void share();
    QCoro::Task<void> edit();
    void choosePsiphonRegion();
    void showPin();
    void setPinned(bool pinned);

    platform::ProviderContainer& container_;
    std::shared_ptr<const Translations> texts_;
    kcore::OutboundInfo input_;
    kcore::OutboundInfo shown_;
    std::vector<platform::Subscription> subscriptions_;
    IPCountryFlag* flag_ = nullptr;
    QLabel* name_ = nullptr;
    QHBoxLayout* chips_ = nullptr;
    OutboundInfoWidget* body_ = nullptr;
    QPushButton* psiphon_ = nullptr;
    QPushButton* share_ = nullptr;
    QPushButton* edit_ = nullptr;
    PreferenceRow* keepLoaded_ = nullptr;
    QCheckBox* pin_ = nullptr;
    std::optional<ProfileEntity> profile_;
    // A pin change is being saved: the switch waits for it.
    bool pinBusy_ = false;
};
