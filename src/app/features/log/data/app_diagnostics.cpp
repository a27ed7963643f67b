#include "features/log/data/app_diagnostics.h"

#include "async/first_value.h"
#include "async/wait_at_most.h"
#include "core/app_info/app_info_provider.h"
#include "core/localization/locale_preferences.h"
#include "core/model/error_text.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/utils/clock_provider.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/log/data/diagnostics_core.h"
#include "features/profile/data/profile_data_providers.h"
#include "features/profile/notifier/active_profile_notifier.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>

#ifndef QUILLMARSH_SOURCE_REVISION
#define QUILLMARSH_SOURCE_REVISION "unknown"
#endif

namespace {

using Json = nlohmann::ordered_json;
constexpr qsizetype kSettingTextLimit = 4000;

std::string utf8(const QString& text) { return text.toStdString(); }

std::string utcIso(const QDateTime& time) {
    return utf8(time.toUTC().toString(Qt::ISODateWithMs));
}

QCoro::Task<Json> appSection(platform::Ref ref) {
    const AppInfoEntity info = co_await ref.readFuture(appInfoProvider);
    co_return Json{{"name", utf8(info.name)},
                   {"version", utf8(info.version)},
                   {"build", utf8(info.buildNumber)},
                   {"commit", QUILLMARSH_SOURCE_REVISION},
                   {"release", utf8(releaseName(info.release))},
                   {"environment", utf8(environmentName(info.environment))},
                   {"portable", false},
                   {"executable", utf8(QFileInfo(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
                                           .fileName())}};
}

QCoro::Task<Json> systemSection(platform::Ref ref) {
    const AppInfoEntity info = co_await ref.readFuture(appInfoProvider);
    co_return Json{{"os", utf8(info.operatingSystem)},
                   {"osVersion", utf8(info.operatingSystemVersion)},
                   {"runtime", std::string("Qt ") + qVersion()},
                   {"processors", QThread::idealThreadCount()},
                   {"systemLocale", utf8(QLocale::system().name())},
                   {"appLocale", utf8(ref.read(localePreferencesProvider).name())}};
}

QCoro::Task<Json> connectionSection(platform::Ref ref) {
    const auto status = ref.read(connectionNotifierProvider);
    QString text = QStringLiteral("loading");
    if (const auto* failure = status.errorOrNull())
        text = QStringLiteral("error: ") + errorText(failure->exception);
    else if (const auto* value = status.valueOrNull())
        text = value->toString();
    co_return Json{{"status", utf8(text)}, {"singleChannelCore", ref.read(diagnosticsCoreProvider)->isSingleChannel()}};
}

Json headersOf(const std::optional<PopulatedHeaders>& headers) {
    if (!headers || !headers->is_object())
        return nullptr;
    Json names = Json::array();
    for (const auto& [name, value] : headers->items())
        names.push_back(name);
    return names;
}

QString intervalText(std::chrono::microseconds interval) {
    const qint64 total = interval.count();
    const qint64 hours = total / 3'600'000'000LL;
    const qint64 minutes = total / 60'000'000LL % 60;
    const qint64 seconds = total / 1'000'000LL % 60;
    const qint64 micros = total % 1'000'000LL;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(micros, 6, 10, QLatin1Char('0'));
}

Json activeProfileOf(const ProfileEntity& profile, const QDateTime& now) {
    Json active;
    if (const auto* remote = profile.remote()) {
        active["type"] = "remote";
        active["lastUpdate"] = utcIso(remote->lastUpdate);
        active["updateInterval"] = remote->options ? Json(utf8(intervalText(remote->options->updateInterval))) : Json();
        if (remote->subInfo) {
            active["subscription"] = Json{{"upload", remote->subInfo->upload},
                                          {"download", remote->subInfo->download},
                                          {"total", remote->subInfo->total},
                                          {"expire", utcIso(remote->subInfo->expire)},
                                          {"expired", remote->subInfo->isExpired(now)}};
        }
    } else {
        active["type"] = "local";
        active["lastUpdate"] = utcIso(profile.lastUpdate());
    }
    active["headers"] = headersOf(profile.populatedHeaders());
    active["hasUserOverride"] = profile.userOverride().has_value();
    return active;
}

QCoro::Task<Json> profilesSection(platform::Ref ref) {
    const int count = co_await platform::firstValue(ref.read(profileDataSourceProvider)->watchProfilesCount());
    const auto active = co_await ref.readFuture(activeProfileProvider);
    const QDateTime now = ref.read(clockProvider)->now();
    co_return Json{{"count", count}, {"active", active ? activeProfileOf(*active, now) : Json()}};
}

QCoro::Task<Json> coreSection(platform::Ref ref) {
    const auto info = co_await ref.read(diagnosticsCoreProvider)
                          ->background()
                          ->getSystemInfo({}, CallLimit::deadline(kDiagnosticsCoreCallLimit));
    co_return Json{{"memory", info.memory()},
                   {"goroutines", info.goroutines()},
                   {"connectionsIn", info.connections_in()},
                   {"connectionsOut", info.connections_out()},
                   {"uplinkTotal", info.uplink_total()},
                   {"downlinkTotal", info.downlink_total()}};
}

Json outboundOf(const kcore::OutboundInfo& item) {
    Json out{{"tag", item.tag()},
             {"type", item.type()},
             {"status", kcore::Status_Name(item.status())},
             {"delay", item.url_test_delay()}};
    if (item.has_url_test_time()) {
        const auto time = QDateTime::fromSecsSinceEpoch(item.url_test_time().seconds(), Qt::UTC)
                              .addMSecs(item.url_test_time().nanos() / 1'000'000);
        out["testedAt"] = utcIso(time);
    }
    if (item.is_selected())
        out["selected"] = true;
    if (item.is_group())
        out["group"] = true;
    if (item.has_ipinfo())
        out["exitCountry"] = item.ipinfo().country_code();
    if (!item.detour().empty())
        out["detour"] = item.detour();
    if (item.upload_speed() != 0)
        out["uploadSpeed"] = item.upload_speed();
    if (item.download_speed() != 0)
        out["downloadSpeed"] = item.download_speed();
    return out;
}

QCoro::Task<Json> proxiesSection(platform::Ref ref) {
    const auto stream =
        ref.read(diagnosticsCoreProvider)->background()->outboundsInfo({}, CallLimit::deadline(kDiagnosticsCoreCallLimit));
    const auto list = co_await platform::firstValue(stream);
    Json groups = Json::array();
    for (const auto& group : list.items()) {
        Json items = Json::array();
        for (const auto& item : group.items())
            items.push_back(outboundOf(item));
        groups.push_back(
            Json{{"tag", group.tag()}, {"type", group.type()}, {"selected", group.selected()}, {"items", items}});
    }
    co_return groups;
}

QCoro::Task<Json> networkSection(platform::Ref) {
    Json interfaces = Json::array();
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        int ipv4 = 0, ipv6 = 0, linkLocal = 0;
        bool listed = false;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.isLoopback())
                continue;
            listed = true;
            if (address.protocol() == QAbstractSocket::IPv4Protocol)
                ++ipv4;
            else if (address.isLinkLocal())
                ++linkLocal;
            else
                ++ipv6;
        }
        if (!listed)
            continue;
        interfaces.push_back(Json{{"name", utf8(interface.name())},
                                  {"ipv4", ipv4},
                                  {"ipv6", ipv6},
                                  {"ipv6LinkLocal", linkLocal},
                                  {"loopback", false}});
    }
    co_return interfaces;
}

QCoro::Task<Json> settingsSection(platform::Ref ref) {
    const auto store = co_await ref.readFuture(sharedPreferencesProvider);
    co_return maskedSettings(*store);
}

Json plainValue(const StoredValue& value) {
    return std::visit(
        [](const auto& stored) -> Json {
            using V = std::decay_t<decltype(stored)>;
            if constexpr (std::is_same_v<V, QString>) {
                if (stored.size() > kSettingTextLimit)
                    return utf8(stored.left(kSettingTextLimit) + QStringLiteral("… <") + QString::number(stored.size()) +
                                QStringLiteral(" characters>"));
                return utf8(stored);
            } else if constexpr (std::is_same_v<V, QStringList>) {
                Json list = Json::array();
                for (const QString& item : stored)
                    list.push_back(utf8(item));
                return list;
            } else {
                return stored;
            }
        },
        value);
}

Json maskedValue(const QString& key, const StoredValue& value) {
    if (const auto* list = std::get_if<QStringList>(&value))
        return "<" + std::to_string(list->size()) + " entries>";
    if (const auto* text = std::get_if<QString>(&value)) {
        if (key.endsWith(QLatin1String("_list")))
            return "<" + std::to_string(text->split(QLatin1Char(';'), Qt::SkipEmptyParts).size()) + " entries>";
        if (text->isEmpty())
            return "<empty>";
    }
    return "<set>";
}

// JSON in a box: the waiting helpers compare their results, which JSON's own comparisons make ambiguous.
struct BoxedJson {
    Json json;
};

QCoro::Task<BoxedJson> collectBoxed(DiagnosticsSection section, platform::Ref ref) {
    co_return BoxedJson{co_await section.collect(ref)};
}

} // namespace

bool isSensitiveSettingKey(const QString& key) {
    static const QRegularExpression sensitive(
        QStringLiteral("password|secret|license|token|pairing|clean-ip|per_app_proxy_(include|exclude)_list"));
    return sensitive.match(key).hasMatch();
}

Json maskedSettings(const KeyValueStore& store) {
    QStringList keys = store.keys();
    keys.sort();
    Json settings = Json::object();
    for (const QString& key : keys) {
        const auto value = store.get(key);
        if (!value)
            settings[utf8(key)] = nullptr;
        else
            settings[utf8(key)] = isSensitiveSettingKey(key) ? maskedValue(key, *value) : plainValue(*value);
    }
    return settings;
}

DiagnosticsSections appDiagnosticsSections() {
    return std::make_shared<const std::vector<DiagnosticsSection>>(std::vector<DiagnosticsSection>{{QStringLiteral("app"), appSection},           {QStringLiteral("system"), systemSection},
            {QStringLiteral("connection"), connectionSection}, {QStringLiteral("profiles"), profilesSection},
            {QStringLiteral("core"), coreSection},         {QStringLiteral("proxies"), proxiesSection},
            {QStringLiteral("network"), networkSection},   {QStringLiteral("settings"), settingsSection}});
}

QCoro::Task<Json> collectAppDiagnostics(platform::Ref ref) {
    platform::Clock& clock = *ref.read(clockProvider);
    Json snapshot{{"collectedAt", utcIso(clock.now())}};
    const auto sections = ref.read(diagnosticsSectionsProvider);
    for (const DiagnosticsSection& section : *sections) {
        Json value;
        try {
            auto result = co_await platform::waitAtMost(collectBoxed(section, ref), kDiagnosticsSectionLimit, clock);
            value = result ? std::move(result->json) : Json{{"error", result.error().what()}};
        } catch (...) {
            value = Json{{"error", utf8(errorText(std::current_exception()))}};
        }
        snapshot[utf8(section.name)] = std::move(value);
    }
    co_return snapshot;
}
