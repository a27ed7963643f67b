#pragma once

#include "core/logger/logger.h"
#include "state/providers.h"

#include <stdexcept>

// The core service's answer that the tunnel could not be reset.
class ResetTunnelFailure : public std::runtime_error {
public:
    explicit ResetTunnelFailure(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Stops the core and resets the host's VPN tunnel; the outcome is its state (loading, done, or the error). A
// failure is also shown as an error toast, and a tap while a reset runs is ignored.
class ResetTunnelNotifier : public platform::AsyncNotifier<void>, public AppLogger {
public:
    ResetTunnelNotifier() : AppLogger(QStringLiteral("ResetTunnelNotifier")) {}

    QCoro::Task<void> build(platform::Ref ref) override;
    QCoro::Task<void> run();

private:
    QCoro::Task<void> showFailure(platform::Error error);

    bool running_ = false;
};

extern const platform::AsyncNotifierProvider<ResetTunnelNotifier> resetTunnelNotifierProvider;
