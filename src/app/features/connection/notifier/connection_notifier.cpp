#include "features/connection/notifier/connection_notifier.h"

#include <stdexcept>

QCoro::Task<ConnectionStatus> ConnectionNotifier::build(platform::Ref) {
    co_return Disconnected{};
}

QCoro::Task<void> ConnectionNotifier::toggleConnection() {
    throw std::logic_error("not built yet");
    co_return;
}

// Acts only on a running connection, and this one never runs yet.
QCoro::Task<void> ConnectionNotifier::reconnect(std::optional<ProfileEntity>) {
    co_return;
}
