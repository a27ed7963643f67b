#pragma once

#include "features/settings/data/config_options.h"
#include "features/settings/model/warp_options_logic.h"

#include <QWidget>

#include <vector>

class PreferenceRow;
class WarpTuningSection;

// The rows of one WARP hop (tunnel, licence key, endpoint, address, port, MTU, as far as its bundle has them and
// its tunnel and endpoint call for them), then the tuning sections that fit. Holds no state: the tunnel and the
// endpoint decide at once what shows, and hidden values stay stored.
class WarpHopOptions final : public QWidget {
    Q_OBJECT

public:
    WarpHopOptions(platform::ProviderContainer& container, const WarpHopPreferences& bundle, QWidget* parent = nullptr);

    warp_options::Visibility visibility() const { return shown_; }
    static warp_options::BundleShape shapeOf(const WarpHopPreferences& bundle);

private:
    void refresh();

    platform::ProviderContainer& container_;
    const WarpHopPreferences& bundle_;
    warp_options::Visibility shown_;
    PreferenceRow* endpoint_ = nullptr;
    PreferenceRow* address_ = nullptr;
    PreferenceRow* port_ = nullptr;
    WarpTuningSection* scanner_ = nullptr;
    WarpTuningSection* noise_ = nullptr;
    WarpTuningSection* masque_ = nullptr;
    WarpTuningSection* awg_ = nullptr;
    std::vector<platform::Subscription> subscriptions_;
};
