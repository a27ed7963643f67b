#pragma once

#include "core/router/dialog/profile_dialog_args.h"

#include <QDialog>

namespace platform {
class ProviderContainer;
}
class QLabel;
class QWidget;

// What failed when a subscription could not be downloaded: the side, where on the path it stopped, what to try and
// the code to pass on.
class DownloadFailureDialog final : public QDialog {
    Q_OBJECT

public:
    DownloadFailureDialog(const DownloadFailureDialogArgs& args, platform::ProviderContainer& container,
                          QWidget* parent);

    bool detailsExpanded() const { return expanded_; }
    void toggleDetails();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DownloadFailureDialogArgs args_;
    bool expanded_ = false;
    QWidget* details_ = nullptr;
    QWidget* chevron_ = nullptr;
};
