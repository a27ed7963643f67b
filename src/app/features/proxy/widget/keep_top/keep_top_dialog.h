#pragma once

#include "core/router/dialog/keep_top_dialog_args.h"
#include "state/providers.h"

#include <QDialog>

#include <chrono>

class CountryPill;
class HeightReveal;
class KeepTopDots;
class QLabel;
class QPushButton;
class QuickTestSwitch;
class QVBoxLayout;
class Translations;

// How many of a big subscription's proxies keep running, which regions and whether to test quickly. Closes with a
// KeepTopAnswer (keep 0: choose by hand).
class KeepTopDialog final : public QDialog {
public:
    static constexpr std::chrono::milliseconds quickRowTime{200};

    KeepTopDialog(const KeepTopDialogArgs& args, platform::ProviderContainer& container, QWidget* parent = nullptr);

    const HeightReveal& quickRowReveal() const { return *quickReveal_; }
    void setKeep(std::int64_t keep);

private:
    void setRegions(QStringList regions);
    void refresh();
    void fitHeight();
    void finish(std::int64_t keep);
    void openCountMenu();

    KeepTopDialogArgs args_;
    platform::ProviderContainer& container_;
    std::shared_ptr<const Translations> texts_;
    std::int64_t keep_;
    bool quick_;
    QStringList regions_;

    QVBoxLayout* dotsHolder_ = nullptr;
    KeepTopDots* dots_ = nullptr;
    QLabel* ratio_ = nullptr;
    QuickTestSwitch* quickRow_ = nullptr;
    HeightReveal* quickReveal_ = nullptr;
    QPushButton* keepButton_ = nullptr;
};

// The main button's label: "Keep the n fastest", "Use all n" or "Keep working ones", then the chosen flags.
QString keepTopButtonLabel(const Translations& texts, std::int64_t keep, int count, const QStringList& regions);
// The ratio beside the dots: "5 / 120", "120 / 120" for all, "? / 120" for the working ones.
QString keepTopRatio(std::int64_t keep, int count);
