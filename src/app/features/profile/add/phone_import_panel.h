#pragma once

#include "async/subscription.h"
#include "state/providers.h"

#include <QDialog>
#include <QWidget>

#include <vector>

class QLabel;
class QStackedWidget;
struct PhoneEntryDialogArgs;

// The phone import while the add-profile sheet shows it: a QR code of the server's address with short
// instructions, or why the import is not available (no local network, locked, failed). Watching the state keeps
// the server running; the panel going away closes it.
class PhoneImportPanel final : public QWidget {
    Q_OBJECT

public:
    PhoneImportPanel(platform::ProviderContainer& container, QWidget* parent);

    // The panel's height at a text scale: the larger of 172 and 204 × scale, plus 24.
    static int heightOf(double textScale);

    QSize sizeHint() const override;

private:
    void follow();

    platform::ProviderContainer& container_;
    QStackedWidget* code_;
    QWidget* busy_;
    QLabel* lockIcon_;
    QLabel* noNetworkIcon_;
    QWidget* qr_ = nullptr;
    QString qrText_;
    QLabel* failure_;
    QWidget* guide_;
    QLabel* address_;
    std::vector<platform::Subscription> subscriptions_;
};

// A text a phone sent: the text (six lines at most) and its sender; Discard or Import.
class PhoneEntryDialog final : public QDialog {
    Q_OBJECT

public:
    PhoneEntryDialog(const PhoneEntryDialogArgs& args, platform::ProviderContainer& container, QWidget* parent);
};
