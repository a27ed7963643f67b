#pragma once

#include "features/settings/model/config_option_failure.h"

// Why a connect, reconnect or disconnect failed.

class UnexpectedConnectionFailure : public Failure, public UnexpectedFailure {
public:
    UnexpectedConnectionFailure() = default;
    UnexpectedConnectionFailure(std::exception_ptr error, platform::StackTrace stackTrace = {})
        : UnexpectedFailure(std::move(error), std::move(stackTrace)) {}
    Presentation present(const Translations& t) const override;
    QString toString() const override;
    // Errors that are plain values (texts, numbers, lists and maps of them) compare by content, lists and maps
    // element by element; other errors as caught errors compare. Stack traces compare as they are.
    bool operator==(const UnexpectedConnectionFailure& o) const;
};

class MissingVpnPermission : public Failure, public ExpectedMeasuredFailure {
public:
    explicit MissingVpnPermission(std::optional<QString> message = std::nullopt)
        : message(std::move(message)) {}
    std::optional<QString> message;
    Presentation present(const Translations& t) const override;
    QString toString() const override;
    bool operator==(const MissingVpnPermission& o) const { return message == o.message; }
};

class MissingNotificationPermission : public Failure, public ExpectedMeasuredFailure {
public:
    explicit MissingNotificationPermission(std::optional<QString> message = std::nullopt)
        : message(std::move(message)) {}
    std::optional<QString> message;
    Presentation present(const Translations& t) const override;
    QString toString() const override;
    bool operator==(const MissingNotificationPermission& o) const { return message == o.message; }
};

class MissingPrivilege : public Failure, public ExpectedMeasuredFailure {
public:
    Presentation present(const Translations& t) const override;
    QString toString() const override;
    bool operator==(const MissingPrivilege&) const { return true; }
};

class InvalidConfigOption : public Failure, public ExpectedMeasuredFailure {
public:
    explicit InvalidConfigOption(ConfigOptionFailure failure, std::optional<QString> message = std::nullopt)
        : message(std::move(message))
        , configOptionFailure(std::move(failure)) {}
    std::optional<QString> message;
    ConfigOptionFailure configOptionFailure;
    Presentation present(const Translations& t) const override;
    QString toString() const override;
    bool operator==(const InvalidConfigOption& o) const {
        return message == o.message && configOptionFailure == o.configOptionFailure;
    }
};

class InvalidConfig : public Failure, public ExpectedMeasuredFailure {
public:
    explicit InvalidConfig(std::optional<QString> message = std::nullopt)
        : message(std::move(message)) {}
    std::optional<QString> message;
    Presentation present(const Translations& t) const override;
    QString toString() const override;
    bool operator==(const InvalidConfig& o) const { return message == o.message; }
};

class MissingWarpLicense : public Failure, public ExpectedMeasuredFailure {
public:
    Presentation present(const Translations& t) const override;
    QString toString() const override;
    bool operator==(const MissingWarpLicense&) const { return true; }
};

class MissingPsiphonLicense : public Failure, public ExpectedMeasuredFailure {
public:
    Presentation present(const Translations& t) const override;
    QString toString() const override;
    bool operator==(const MissingPsiphonLicense&) const { return true; }
};

class ConnectionFailure
    : public FailureUnion<UnexpectedConnectionFailure, MissingVpnPermission, MissingNotificationPermission,
                          MissingPrivilege, InvalidConfigOption, InvalidConfig, MissingWarpLicense,
                          MissingPsiphonLicense> {
public:
    using FailureUnion::FailureUnion;

    // A connection failure passes unchanged; a host channel error with code "MACOS_VPN_APPROVAL_REQUIRED" is a
    // missing VPN permission, with "MACOS_VPN" an unexpected failure holding its message (or itself when it has
    // none); anything else an unexpected failure holding the error. Never throws.
    static ConnectionFailure fromError(const std::exception_ptr& error, const platform::StackTrace& stackTrace);
    static ConnectionFailure fromError(const platform::Error& error) {
        return fromError(error.exception, error.stackTrace);
    }

    bool operator==(const ConnectionFailure& other) const { return value() == other.value(); }
};

// Follows ==: the variant and its fields.
size_t qHash(const ConnectionFailure& failure, size_t seed = 0);
