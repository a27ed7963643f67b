#include "features/connection/model/connection_failure.h"

#include "channel/method_result.h"
#include "gen/translations.h"

namespace {

QString orNull(const std::optional<QString>& text) {
    return text ? *text : QStringLiteral("null");
}

} // namespace

Presentation UnexpectedConnectionFailure::present(const Translations& t) const {
    if (!error)
        return {t.errors().connectivity().unexpected(), std::nullopt};
    return {t.errors().connectivity().unexpected(), caughtErrorText(error)};
}

QString UnexpectedConnectionFailure::toString() const {
    const QString trace = stackTrace.isEmpty() ? QStringLiteral("null") : stackTrace.toString();
    return QStringLiteral("ConnectionFailure.unexpected(error: ") + caughtErrorText(error) +
           QStringLiteral(", stackTrace: ") + trace + QLatin1Char(')');
}

Presentation MissingVpnPermission::present(const Translations& t) const {
    return {t.errors().connectivity().missingVpnPermission(), message};
}

QString MissingVpnPermission::toString() const {
    return QStringLiteral("ConnectionFailure.missingVpnPermission(message: ") + orNull(message) + QLatin1Char(')');
}

Presentation MissingNotificationPermission::present(const Translations& t) const {
    return {t.errors().connectivity().missingNotificationPermission(), message};
}

QString MissingNotificationPermission::toString() const {
    return QStringLiteral("ConnectionFailure.missingNotificationPermission(message: ") + orNull(message) +
           QLatin1Char(')');
}

Presentation MissingPrivilege::present(const Translations& t) const {
    return {t.errors().singbox().missingPrivilege(), t.errors().singbox().missingPrivilegeMsg()};
}

QString MissingPrivilege::toString() const {
    return QStringLiteral("ConnectionFailure.missingPrivilege()");
}

Presentation InvalidConfigOption::present(const Translations& t) const {
    return {configOptionFailure.present(t).type, std::nullopt};
}

QString InvalidConfigOption::toString() const {
    return QStringLiteral("ConnectionFailure.invalidConfigOption(message: ") + orNull(message) +
           QStringLiteral(", configOptionFailure: ") + configOptionFailure.toString() + QLatin1Char(')');
}

Presentation InvalidConfig::present(const Translations& t) const {
    return {t.errors().singbox().invalidConfig(), message};
}

QString InvalidConfig::toString() const {
    return QStringLiteral("ConnectionFailure.invalidConfig(message: ") + orNull(message) + QLatin1Char(')');
}

Presentation MissingWarpLicense::present(const Translations& t) const {
    return {t.errors().warp().missingLicense(), t.errors().warp().missingLicenseMsg()};
}

QString MissingWarpLicense::toString() const {
    // The misspelling is the established log text.
    return QStringLiteral("ConnectionFailure.missiingWarpLicense()");
}

Presentation MissingPsiphonLicense::present(const Translations& t) const {
    return {t.errors().psiphon().missingLicense(), t.errors().psiphon().missingLicenseMsg()};
}

QString MissingPsiphonLicense::toString() const {
    return QStringLiteral("ConnectionFailure.missingPsiphonLicense()");
}

ConnectionFailure ConnectionFailure::fromError(const std::exception_ptr& error,
                                               const platform::StackTrace& stackTrace) {
    if (!error)
        return UnexpectedConnectionFailure(error, stackTrace);
    try {
        std::rethrow_exception(error);
    } catch (const ConnectionFailure& failure) {
        return failure;
    } catch (const UnexpectedConnectionFailure& f) {
        return f;
    } catch (const MissingVpnPermission& f) {
        return f;
    } catch (const MissingNotificationPermission& f) {
        return f;
    } catch (const MissingPrivilege& f) {
        return f;
    } catch (const InvalidConfigOption& f) {
        return f;
    } catch (const InvalidConfig& f) {
        return f;
    } catch (const MissingWarpLicense& f) {
        return f;
    } catch (const MissingPsiphonLicense& f) {
        return f;
    } catch (...) {
    }
    if (const auto channel = platform::methodErrorOf(platform::Error{error, stackTrace})) {
        if (channel->code == QLatin1String("MACOS_VPN_APPROVAL_REQUIRED"))
            return MissingVpnPermission(channel->message);
        if (channel->code == QLatin1String("MACOS_VPN")) {
            if (channel->message.isEmpty())
                return UnexpectedConnectionFailure(error, stackTrace);
            return UnexpectedConnectionFailure(std::make_exception_ptr(channel->message), stackTrace);
        }
    }
    return UnexpectedConnectionFailure(error, stackTrace);
}
