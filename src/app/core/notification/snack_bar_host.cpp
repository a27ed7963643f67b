#include "core/notification/snack_bar_host.h"

#include <QEvent>

#include <stdexcept>

class AppSnackBar : public QWidget {};

SnackBarHost::SnackBarHost(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , key_(container.read(appScaffoldMessengerKeyProvider)) {
    key_->attach(this);
}

SnackBarHost::~SnackBarHost() { key_->detach(this); }

void SnackBarHost::showAppSnackBar(const QString&, std::optional<ToastAction>, NotificationType) {
    throw std::logic_error("not built yet");
}

void SnackBarHost::hideCurrentSnackBar() {}

AppSnackBar* SnackBarHost::current() const { return current_; }

void SnackBarHost::setAnimationsEnabled(bool) {}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }

void showAppSnackBar(ScaffoldMessenger& messenger, const QString& message, std::optional<ToastAction> action,
                     NotificationType type) {
    messenger.showAppSnackBar(message, std::move(action), type);
}
