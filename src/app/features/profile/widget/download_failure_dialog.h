#pragma once

#include "core/router/dialog/profile_dialog_args.h"

#include <QDialog>

namespace platform {
class ProviderContainer;
}
class QLabel;
class QWidget;
class HeightReveal;
class Transition;
class WrappedText;

// What failed when a subscription could not be downloaded: the side, where on the path it stopped, what to try and
// the code to pass on.
class DownloadFailureDialog final : public QDialog {
    Q_OBJECT

public:
    DownloadFailureDialog(const DownloadFailureDialogArgs& args, platform::ProviderContainer& container,
                          QWidget* parent);

    bool detailsExpanded() const { return expanded_; }
    void toggleDetails();
    // How far the details box has opened (0..1) and the chevron has turned (0..180 degrees), for tests.
    double detailsOpening() const;
    double chevronTurn() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DownloadFailureDialogArgs args_;
    bool expanded_ = false;
    WrappedText* details_ = nullptr;
    QWidget* chevron_ = nullptr;
    // Both move over 200 ms: the details grow and shrink, the chevron turns by half a turn.
    HeightReveal* opening_ = nullptr;
    Transition* turn_ = nullptr;
};
