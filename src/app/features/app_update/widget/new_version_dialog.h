#pragma once

#include "async/subscription.h"
#include "features/app_update/model/app_updater_state.h"
#include "features/app_update/model/new_version_dialog_args.h"
#include "state/providers.h"

#include <QDialog>

#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

// The offer of a newer release. It follows the updater: the state line and the buttons change with each state,
// and while the file downloads or the installer starts, Escape and the close button do nothing.
class NewVersionDialog : public QDialog {
public:
    NewVersionDialog(NewVersionDialogArgs args, platform::ProviderContainer& container, QWidget* parent);

    void reject() override;

private:
    void showState(const AppUpdaterState& state);
    void update();
    void openReleasePage();

    platform::ProviderContainer& container_;
    NewVersionDialogArgs args_;
    bool busy_ = false;
    QProgressBar* progress_ = nullptr;
    QLabel* stateLine_ = nullptr;
    QPushButton* ignore_ = nullptr;
    QPushButton* later_ = nullptr;
    QPushButton* updateNow_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* openPage_ = nullptr;
    QPushButton* tryAgain_ = nullptr;
    std::vector<platform::Subscription> subscriptions_;
};

// The release notes as the dialog shows them: Markdown without its pictures and without raw HTML.
QString changelogWithoutImages(const QString& markdown);
