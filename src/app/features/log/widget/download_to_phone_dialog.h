#pragma once

#include "state/providers.h"

#include <QDialog>

#include <memory>

class LanFileServer;
class QLabel;
class QStackedWidget;
class QWidget;
struct DownloadToPhoneDialogArgs;

// Offers one file to a phone: starts the file server on the LAN address, shows its QR code and tells when the phone
// has the file. Closes with whether a phone downloaded it; closing stops the server in any state.
class DownloadToPhoneDialog final : public QDialog {
    Q_OBJECT

public:
    DownloadToPhoneDialog(const DownloadToPhoneDialogArgs& args, platform::ProviderContainer& container,
                          QWidget* parent);
    ~DownloadToPhoneDialog() override;

    // The lookup ended: starts the server, or shows why there is none.
    void addressFound(std::optional<class QHostAddress> address);
    LanFileServer* server() const { return server_.get(); }
    bool downloaded() const { return downloaded_; }

    void done(int result) override;

private:
    void showError(const QString& text);

    platform::ProviderContainer& container_;
    QString filePath_;
    std::unique_ptr<LanFileServer> server_;
    bool downloaded_ = false;
    bool closed_ = false;
    QStackedWidget* code_;
    QWidget* guide_;
    QLabel* address_;
    QWidget* downloadedRow_;
    QLabel* error_;
};
