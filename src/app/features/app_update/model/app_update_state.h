#pragma once

#include "core/model/failure.h"
#include "features/app_update/model/remote_version_entity.h"

#include <variant>

// The update check failed; the error is empty when the feed only answered badly.
class AppUpdateUnexpectedFailure : public Failure, public UnexpectedFailure {
public:
    AppUpdateUnexpectedFailure() = default;
    explicit AppUpdateUnexpectedFailure(const platform::Error& error)
        : UnexpectedFailure(error) {}

    Presentation present(const Translations& t) const override;
    // "AppUpdateFailure.unexpected(error: <error>, stackTrace: <trace>)"
    QString toString() const override;
    bool operator==(const AppUpdateUnexpectedFailure& other) const;
};

class AppUpdateFailure : public FailureUnion<AppUpdateUnexpectedFailure> {
public:
    using FailureUnion::FailureUnion;
    bool operator==(const AppUpdateFailure& other) const { return value() == other.value(); }
};

namespace app_update_state {
struct Initial {
    bool operator==(const Initial&) const = default;
};
// This release kind does not check for updates itself.
struct Disabled {
    bool operator==(const Disabled&) const = default;
};
struct Checking {
    bool operator==(const Checking&) const = default;
};
struct Error {
    AppUpdateFailure error;
    bool operator==(const Error&) const = default;
};
struct Available {
    RemoteVersionEntity versionInfo;
    bool operator==(const Available&) const = default;
};
// Newer, but the user chose to ignore this version.
struct Ignored {
    RemoteVersionEntity versionInfo;
    bool operator==(const Ignored&) const = default;
};
struct NotAvailable {
    bool operator==(const NotAvailable&) const = default;
};
} // namespace app_update_state

using AppUpdateState = std::variant<app_update_state::Initial, app_update_state::Disabled, app_update_state::Checking,
                                    app_update_state::Error, app_update_state::Available, app_update_state::Ignored,
                                    app_update_state::NotAvailable>;

QString toString(const AppUpdateState& state);
