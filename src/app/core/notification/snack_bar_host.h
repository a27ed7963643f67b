#pragma once

#include "core/notification/app_scaffold_messenger_key.h"
#include "state/providers.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AppSnackBar;

// The application's toast area: a transparent overlay over its parent (the App root), attached as the run's
// messenger while it lives. It shows one floating toast at a time over the bottom of its parent; a new toast
// sends the shown one away and follows once it has left. The overlay lets every mouse event through except on the
// toast itself.
class SnackBarHost final : public QWidget, public ScaffoldMessenger {
    Q_OBJECT

public:
    SnackBarHost(platform::ProviderContainer& container, QWidget* parent);
    ~SnackBarHost() override;

    void showAppSnackBar(const QString& message, std::optional<ToastAction> action, NotificationType type) override;
    // Hides the toast on screen (its exit animation), as its close button does.
    void hideCurrentSnackBar();

    // The toast on screen, or null.
    AppSnackBar* current() const;

    // Off in tests: toasts enter and leave at once.
    static void setAnimationsEnabled(bool enabled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    platform::ProviderContainer& container_;
    std::shared_ptr<AppScaffoldMessengerKey> key_;
    QPointer<AppSnackBar> current_;
};

// Builds and shows one toast on messenger (the free form of the messenger's call, for code holding a messenger).
void showAppSnackBar(ScaffoldMessenger& messenger, const QString& message, std::optional<ToastAction> action,
                     NotificationType type);
