#pragma once

#include "features/chain/model/chain_type.h"
#include "features/settings/widget/option_page.h"

class QLabel;
class QVBoxLayout;

// The settings of the chained hop that is on, under the hop's level of the chain: Psiphon's region and pairing
// ID, or the WARP rows. Rebuilt whenever the chain status or the hop's mode changes; empty while the hop is off.
class ChainHopRows final : public QWidget {
    Q_OBJECT

public:
    ChainHopRows(platform::ProviderContainer& container, ChainType hop, QWidget* parent = nullptr);

private:
    void rebuild();

    platform::ProviderContainer& container_;
    ChainType hop_;
    QVBoxLayout* rows_;
    QWidget* current_ = nullptr;
    std::vector<platform::Subscription> subscriptions_;
};

// The chain as a timeline of five levels, from the app down to the network filter; the hop levels' headers switch a
// hop on and pick its mode, and the hop that is on shows its settings.
class ChainOptionsPage final : public OptionPage {
    Q_OBJECT

public:
    explicit ChainOptionsPage(platform::ProviderContainer& container, QWidget* parent = nullptr);

    QLabel* mainProfileName() const { return mainProfile_; }
    const QString& mainProfileText() const { return mainProfileText_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build() override;
    void elideMainProfile();

    QLabel* mainProfile_ = nullptr;
    QString mainProfileText_;
};
