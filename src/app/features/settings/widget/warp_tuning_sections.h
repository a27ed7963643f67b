#pragma once

#include "features/settings/data/config_options.h"
#include "features/settings/widget/preference_rows.h"

#include <QWidget>

#include <functional>
#include <vector>

class QToolButton;
class QVBoxLayout;

// A collapsible block of WARP tuning rows: its header tells whether any value differs from the default
// ("Customized", with a reset button for the whole block) or not ("Auto"). Collapsed when first shown.
class WarpTuningSection final : public QWidget {
    Q_OBJECT

public:
    WarpTuningSection(platform::ProviderContainer& container, Glyph glyph, const QString& title, QWidget* parent = nullptr);

    void setCustomized(bool customized);
    bool isCustomized() const { return customized_; }
    void setExpanded(bool expanded);
    bool isExpanded() const { return expanded_; }
    PreferenceRow* header() const { return header_; }
    QToolButton* resetButton() const { return reset_; }
    void addRow(QWidget* row);
    // Subscriptions the section keeps for as long as it lives.
    void keep(platform::Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }

Q_SIGNALS:
    void resetRequested();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    platform::ProviderContainer& container_;
    PreferenceRow* header_;
    QToolButton* reset_;
    QWidget* arrow_;
    QWidget* body_;
    QVBoxLayout* rows_;
    bool customized_ = false;
    bool expanded_ = false;
    std::vector<platform::Subscription> subscriptions_;
};

// The four tuning blocks of a WARP hop; each needs its member of the bundle.
namespace warp_sections {

WarpTuningSection* scannerSection(platform::ProviderContainer& container, const WarpHopPreferences& bundle,
                                  QWidget* parent);
WarpTuningSection* noiseSection(platform::ProviderContainer& container, const WarpHopPreferences& bundle,
                                QWidget* parent);
WarpTuningSection* masqueSection(platform::ProviderContainer& container, const WarpHopPreferences& bundle,
                                 QWidget* parent);
WarpTuningSection* awgSection(platform::ProviderContainer& container, const WarpHopPreferences& bundle,
                              QWidget* parent);

} // namespace warp_sections
