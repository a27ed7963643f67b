#include "features/connection/model/connection_failure.h"

#include "channel/method_result.h"
#include "core/model/error_presenter.h"
#include "gen/translations.h"

#include <QHashFunctions>
#include <QStringList>
#include <QVariant>

#include <string>

namespace {

QString orNull(const std::optional<QString>& text) {
    return text ? *text : QStringLiteral("null");
}

QString traceText(const platform::StackTrace& trace) {
    return trace.isEmpty() ? QStringLiteral("null") : trace.toString();
}

// A thrown plain value (text, number, or a list or map of such values), which compares by its content; none for
// exceptions and failures.
std::optional<QVariant> thrownValue(const std::exception_ptr& error) {
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const QVariant& value) {
        return value;
    } catch (const QVariantList& value) {
        return QVariant(value);
    } catch (const QVariantMap& value) {
        return QVariant(value);
    } catch (const QVariantHash& value) {
        return QVariant(value);
    } catch (const QStringList& value) {
        return QVariant(value);
    } catch (const QString& value) {
        return QVariant(value);
    } catch (const std::string& value) {
        return QVariant(QString::fromStdString(value));
    } catch (const char* value) {
        return QVariant(QString::fromUtf8(value));
    } catch (bool value) {
        return QVariant(value);
    } catch (int value) {
        return QVariant(value);
    } catch (long value) {
        return QVariant(static_cast<qlonglong>(value));
    } catch (long long value) {
        return QVariant(value);
    } catch (double value) {
        return QVariant(value);
    } catch (...) {
    }
    return std::nullopt;
}

// Lists as "[a, b]", maps as "{key: value}", everything else as its text.
QString valueText(const QVariant& value) {
    const auto id = value.metaType().id();
    if (id == QMetaType::QVariantList || id == QMetaType::QStringList) {
        QStringList items;
        for (const QVariant& item : value.toList())
            items.append(valueText(item));
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (id == QMetaType::QVariantMap || id == QMetaType::QVariantHash) {
        const QVariantMap map = value.toMap();
        QStringList entries;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entries.append(it.key() + QStringLiteral(": ") + valueText(it.value()));
        return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    if (!value.isValid())
        return QStringLiteral("null");
    if (id == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

QString connectionErrorText(const std::exception_ptr& error) {
    if (const auto value = thrownValue(error))
        return valueText(*value);
    return caughtErrorText(error);
}

// Plain values (lists and maps element by element) by content; anything else as the caught errors compare.
bool sameError(const std::exception_ptr& a, const std::exception_ptr& b) {
    if (a == b)
        return true;
    const auto first = thrownValue(a);
    const auto second = thrownValue(b);
    if (first || second)
        return first && second && *first == *second;
    return sameCaughtError(a, b);
}

} // namespace

bool UnexpectedConnectionFailure::operator==(const UnexpectedConnectionFailure& o) const {
    return sameError(error, o.error) && sameStackTrace(stackTrace, o.stackTrace);
}

Presentation UnexpectedConnectionFailure::present(const Translations& t) const {
    if (!error)
        return {t.errors().connectivity().unexpected(), std::nullopt};
    // Saved data that cannot be written (a read-only folder, a full disk): a sentence to act on, the system's reason
    // as the detail.
    if (const auto sentence = ErrorPresenter(t).savedDataProblem(error))
        return {*sentence, connectionErrorText(error)};
    return {t.errors().connectivity().unexpected(), connectionErrorText(error)};
}

QString UnexpectedConnectionFailure::toString() const {
    return QStringLiteral("ConnectionFailure.unexpected(error: ") + connectionErrorText(error) +
           QStringLiteral(", stackTrace: ") + traceText(stackTrace) + QLatin1Char(')');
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
        if (channel->code == QLatin1String("MACOS_VPN_APPROVAL_REQUIRED")) {
            if (channel->message.isEmpty())
                return MissingVpnPermission();
            return MissingVpnPermission(channel->message);
        }
        if (channel->code == QLatin1String("MACOS_VPN")) {
            if (channel->message.isEmpty())
                return UnexpectedConnectionFailure(error, stackTrace);
            return UnexpectedConnectionFailure(std::make_exception_ptr(channel->message), stackTrace);
        }
    }
    return UnexpectedConnectionFailure(error, stackTrace);
}

size_t qHash(const ConnectionFailure& failure, size_t seed) {
    seed = qHashMulti(seed, failure.value().index());
    return std::visit(
        [seed](const auto& v) -> size_t {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, UnexpectedConnectionFailure>) {
                // Plain values compare by content, whatever their type: only the trace and an exception's text.
                if (thrownValue(v.error))
                    return qHash(traceText(v.stackTrace), seed);
                return qHashMulti(seed, caughtErrorText(v.error), traceText(v.stackTrace));
            } else if constexpr (std::is_same_v<V, InvalidConfigOption>) {
                return qHashMulti(seed, orNull(v.message), v.configOptionFailure.toString());
            } else if constexpr (requires { v.message; }) {
                return qHashMulti(seed, orNull(v.message));
            } else {
                return seed;
            }
        },
        failure.value());
}
