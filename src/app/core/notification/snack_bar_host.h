#pragma once

#include "core/notification/app_scaffold_messenger_key.h"
#include "core/notification/app_snack_bar.h"
#include "state/providers.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QVariantAnimation;

namespace platform {
class Clock;
} // namespace platform

// The application's toast area, a child of the App root attached as the run's messenger while it lives. It covers
// only the toast it shows (hidden when there is none), floating over the bottom of its parent with the side margin
// (parent width − 480) / 2, at least 16, and a bottom margin of 92 on mobile widths, else 16. A new toast sends the
// shown one away with its exit animation, drops any toast still waiting, and follows once the old one has left.
// The toast widget is kept and shows each next toast.
// The App root makes one:
//     new SnackBarHost(container, this);
class SnackBarHost final : public QWidget, public ScaffoldMessenger {
    Q_OBJECT

public:
    SnackBarHost(platform::ProviderContainer& container, QWidget* parent);
    ~SnackBarHost() override;

    void showAppSnackBar(const QString& message, std::optional<ToastAction> action, NotificationType type) override;
    // Sends the toast on screen away (its exit animation), as its timer and close button do.
    void hideCurrentSnackBar();

    // The toast on screen (also while it leaves), or null.
    AppSnackBar* current() const { return current_; }
    // Whether a newer toast waits for the current one to leave.
    bool hasWaiting() const { return waiting_.has_value(); }

    // Off in tests: toasts enter and leave at once.
    static void setAnimationsEnabled(bool enabled);

    static constexpr int animationMs = 250;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Waiting {
        QString message;
        std::optional<ToastAction> action;
        NotificationType type;
    };

    void showWaiting();
    void place();
    void left();

    std::shared_ptr<AppScaffoldMessengerKey> key_;
    platform::Clock& clock_;
    // The one toast widget, made for the first toast and given each next one.
    QPointer<AppSnackBar> toast_;
    QPointer<AppSnackBar> current_;
    bool leaving_ = false;
    std::optional<Waiting> waiting_;
    QPointer<QVariantAnimation> animation_;
    QPointer<QVariantAnimation> entrance_;
};

// Builds and shows one toast on messenger: the shown one leaves, this one follows.
void showAppSnackBar(ScaffoldMessenger& messenger, const QString& message, std::optional<ToastAction> action,
                     NotificationType type);
