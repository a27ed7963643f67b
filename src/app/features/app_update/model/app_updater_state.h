#pragma once

#include "core/model/failure.h"

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>
#include <variant>

// Why an update stopped; its text is what the update dialog shows under "The update could not be installed."
class AppUpdaterError : public std::runtime_error, public Failure {
public:
    explicit AppUpdaterError(const QString& message)
        : std::runtime_error(message.toStdString()) {}

    Presentation present(const Translations&) const override { return {QString::fromStdString(what()), std::nullopt}; }
    QString toString() const override { return QStringLiteral("AppUpdaterError(") + QString::fromStdString(what()) + u')'; }
};

namespace app_updater_state {
struct Idle {
    bool operator==(const Idle&) const = default;
};
struct Downloading {
    // 0..1; none while no size is known.
    std::optional<double> progress;
    bool operator==(const Downloading&) const = default;
};
// The verified file is being handed to the desktop.
struct Installing {
    bool operator==(const Installing&) const = default;
};
// The system must allow installing first; never entered on this platform.
struct NeedsPermission {
    QString file;
    bool operator==(const NeedsPermission&) const = default;
};
struct Failed {
    std::exception_ptr error;
    bool operator==(const Failed& other) const { return error == other.error; }
};
} // namespace app_updater_state

using AppUpdaterState = std::variant<app_updater_state::Idle, app_updater_state::Downloading, app_updater_state::Installing,
                                     app_updater_state::NeedsPermission, app_updater_state::Failed>;
