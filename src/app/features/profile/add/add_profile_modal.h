#pragma once

#include "async/subscription.h"
#include "core/router/bottom_sheets/bottom_sheets_notifier.h"

#include <QDialog>
#include <QList>

#include <vector>

namespace platform {
class ProviderContainer;
}
class AddProfileManual;
class PhoneImportPanel;
class QVBoxLayout;
struct PhoneEntry;
class FixButton;
class FreeBtns;
class QLabel;
class QStackedWidget;
class QToolButton;
class QWidget;

// The add-profile sheet: the options (clipboard, file, manual, help and, while its switch is on, the free-profile
// list), the manual form, and the loading view
// while an add runs. A link it was opened with is added 200 ms after it is first shown; a successful add closes it.
class AddProfileModal final : public QDialog {
    Q_OBJECT

public:
    AddProfileModal(const AddProfileModalArgs& args, platform::ProviderContainer& container, QWidget* parent);

    QSize sizeHint() const override;

    // The taps of the options page, callable from tests.
    void addFromClipboard();
    void addFromFile();
    // The picked file: a text, an archive or an image holding a QR code.
    void addFile(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildOptions();
    QWidget* buildLoading();
    void showFace();
    void showRetry();
    // On a television: the phone panel under the buttons, and every new entry a phone sends offered for review.
    void showPhonePanel();
    void reviewPhoneEntries(const QList<PhoneEntry>& previous, const QList<PhoneEntry>& next);

    platform::ProviderContainer& container_;
    QStackedWidget* faces_;
    QWidget* options_;
    AddProfileManual* manual_;
    QWidget* loading_;
    QWidget* retryPanel_ = nullptr;
    QLabel* retryFailed_ = nullptr;
    QLabel* retryNext_ = nullptr;
    std::vector<FixButton*> fixButtons_;
    QVBoxLayout* optionsColumn_ = nullptr;
    PhoneImportPanel* phonePanel_ = nullptr;
    // The free-profile list, while its switch is on.
    FreeBtns* freeBtns_ = nullptr;
    std::vector<platform::Subscription> subscriptions_;
};
