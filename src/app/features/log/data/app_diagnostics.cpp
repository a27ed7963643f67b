/*
 * Collects a JSON snapshot of the application's state, section by section. Each section is a
 * coroutine that gets its data from providers or the system and leaves the building of the JSON to
 * plain functions. collectAppDiagnostics runs the sections in list order under a time limit and
 * stores an error object for one that fails or takes too long, so the others are still reported.
 * Settings with sensitive keys are masked, profile headers appear by name only, and network
 * addresses are merely counted.
 */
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
#include "gen/source_revision.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>

namespace {

using Json = nlohmann::ordered_json;
// Counts UTF-16 units, as QString does, and applies to single texts but not to the items of a
// string list.
constexpr qsizetype kSettingTextLimit = 4000;

std::string diagUtf8(const QString& text) { return text.toStdString(); }

// Converts to UTC first, so times from different sources can be compared as text. An invalid time
// gives an empty string.
std::string diagUtcIso(const QDateTime& time) {
    return diagUtf8(time.toUTC().toString(Qt::ISODateWithMs));
}

// The JSON objects are built outside the coroutines: braced JSON lists inside a coroutine frame are not safe with
// this compiler.
Json appJson(const AppInfoEntity& info) {
    // The executable is reported by file name only, without its folder. Symbolic links are
    // resolved first, so the name is that of the real file, and it is empty if the path can't be
    // resolved.
    return Json{{"name", diagUtf8(info.name)},
                {"version", diagUtf8(info.version)},
                {"build", diagUtf8(info.buildNumber)},
                {"commit", QUILLMARSH_SOURCE_REVISION},
                {"release", diagUtf8(releaseName(info.release))},
                {"environment", diagUtf8(environmentName(info.environment))},
                {"portable", false},
                {"executable",
                 diagUtf8(QFileInfo(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()).fileName())}};
}

Json systemJson(const AppInfoEntity& info, const QString& appLocale) {
    return Json{{"os", diagUtf8(info.operatingSystem)},
                {"osVersion", diagUtf8(info.operatingSystemVersion)},
                {"runtime", std::string("Qt ") + qVersion()},
                {"processors", QThread::idealThreadCount()},
                {"systemLocale", diagUtf8(QLocale::system().name())},
                {"appLocale", diagUtf8(appLocale)}};
}

Json connectionJson(const QString& status, bool singleChannel) {
    return Json{{"status", diagUtf8(status)}, {"singleChannelCore", singleChannel}};
}

// A null active value means that no profile is active. The key is written all the same, so the
// section keeps its shape.
Json profilesJson(int count, Json active) {
    return Json{{"count", count}, {"active", std::move(active)}};
}

Json coreJson(const kcore::SystemInfo& info) {
    return Json{{"memory", info.memory()},
                {"goroutines", info.goroutines()},
                {"connectionsIn", info.connections_in()},
                {"connectionsOut", info.connections_out()},
                {"uplinkTotal", info.uplink_total()},
                {"downlinkTotal", info.downlink_total()}};
}

// Takes the place of a whole section's value, so the section's name stays in the snapshot together
// with the reason it has no data.
Json errorJson(const std::string& text) {
    return Json{{"error", text}};
}

QCoro::Task<Json> appSection(platform::Ref ref) {
    const AppInfoEntity info = co_await ref.readFuture(appInfoProvider);
    co_return appJson(info);
}

QCoro::Task<Json> systemSection(platform::Ref ref) {
    const AppInfoEntity info = co_await ref.readFuture(appInfoProvider);
    co_return systemJson(info, ref.read(localePreferencesProvider).name());
}

// Reports the state as it is now, without waiting for the connection to settle. The error is
// checked before the value, so a state holding both shows the error, and one holding neither shows
// "loading".
QCoro::Task<Json> connectionSection(platform::Ref ref) {
    const auto status = ref.read(connectionNotifierProvider);
    QString text = QStringLiteral("loading");
    if (const auto* failure = status.errorOrNull())
        text = QStringLiteral("error: ") + errorText(failure->exception);
    else if (const auto* value = status.valueOrNull())
        text = value->toString();
    co_return connectionJson(text, ref.read(diagnosticsCoreProvider)->isSingleChannel());
}

// Lists the header names and leaves out their values. Missing headers, or ones that aren't a JSON
// object, give null, while an empty object gives an empty array.
Json profileHeadersOf(const std::optional<PopulatedHeaders>& headers) {
    if (!headers || !headers->is_object())
        return nullptr;
    Json names = Json::array();
    for (const auto& [name, value] : headers->items())
        names.push_back(name);
    return names;
}

// Writes hours, minutes, seconds and microseconds. 5,405,250,000 microseconds are 90 whole minutes
// and 5.25 seconds: hours are 1, minutes 90 % 60 = 30, seconds 5405 % 60 = 5 and the rest 250000,
// giving "1:30:05.250000". Hours are not wrapped into days, so two days read "48:00:00.000000".
QString updateIntervalText(std::chrono::microseconds interval) {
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

// The current time is passed in, so that expiry is judged by the clock provider's time and not by
// a separate system call.
Json activeProfileOf(const ProfileEntity& profile, const QDateTime& now) {
    Json active;
    if (const auto* remote = profile.remote()) {
        active["type"] = "remote";
        active["lastUpdate"] = diagUtcIso(remote->lastUpdate);
        // A remote profile without options gets null here, whereas one without subscription data
        // has no "subscription" key at all.
        active["updateInterval"] = remote->options ? Json(diagUtf8(updateIntervalText(remote->options->updateInterval))) : Json();
        if (remote->subInfo) {
            active["subscription"] = Json{{"upload", remote->subInfo->upload},
                                          {"download", remote->subInfo->download},
                                          {"total", remote->subInfo->total},
                                          {"expire", diagUtcIso(remote->subInfo->expire)},
                                          {"expired", remote->subInfo->isExpired(now)}};
        }
    } else {
        active["type"] = "local";
        active["lastUpdate"] = diagUtcIso(profile.lastUpdate());
    }
    active["headers"] = profileHeadersOf(profile.populatedHeaders());
    active["hasUserOverride"] = profile.userOverride().has_value();
    return active;
}

QCoro::Task<Json> profilesSection(platform::Ref ref) {
    // The count comes from a stream that watches for changes, and its first value is enough for a
    // snapshot.
    const int count = co_await platform::firstValue(ref.read(profileDataSourceProvider)->watchProfilesCount());
    const auto active = co_await ref.readFuture(activeProfileProvider);
    const QDateTime now = ref.read(clockProvider)->now();
    co_return profilesJson(count, active ? activeProfileOf(*active, now) : Json());
}

QCoro::Task<Json> coreSection(platform::Ref ref) {
    // The call carries its own deadline, in addition to the limit that collectAppDiagnostics puts
    // on the section as a whole.
    const auto info = co_await ref.read(diagnosticsCoreProvider)
                          ->background()
                          ->getSystemInfo({}, CallLimit::deadline(kDiagnosticsCoreCallLimit));
    co_return coreJson(info);
}

// The first four keys are always written. The others appear only when they say something, so a
// missing "selected" means false and a missing speed means zero.
Json outboundDiagnosticsOf(const kcore::OutboundInfo& item) {
    Json out{{"tag", item.tag()},
             {"type", item.type()},
             {"status", kcore::Status_Name(item.status())},
             {"delay", item.url_test_delay()}};
    if (item.has_url_test_time()) {
        // The timestamp holds seconds and nanoseconds separately. Nanoseconds are cut to whole
        // milliseconds: 250,999,999 adds 250.
        const auto time = QDateTime::fromSecsSinceEpoch(item.url_test_time().seconds(), Qt::UTC)
                              .addMSecs(item.url_test_time().nanos() / 1'000'000);
        out["testedAt"] = diagUtcIso(time);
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

// Keeps the order in which the groups and their items arrive. A group without items still appears,
// with an empty array.
Json groupsJson(const kcore::OutboundGroupList& list) {
    Json groups = Json::array();
    for (const auto& group : list.items()) {
        Json items = Json::array();
        for (const auto& item : group.items())
            items.push_back(outboundDiagnosticsOf(item));
        groups.push_back(
            Json{{"tag", group.tag()}, {"type", group.type()}, {"selected", group.selected()}, {"items", items}});
    }
    return groups;
}

// Counts addresses by kind instead of listing them. An interface with one IPv4, two ordinary IPv6
// and one link-local IPv6 address gives ipv4 1, ipv6 2 and ipv6LinkLocal 1.
Json interfacesJson() {
    Json interfaces = Json::array();
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        int ipv4 = 0, ipv6 = 0, linkLocal = 0;
        bool listed = false;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            // Loopback addresses are skipped before the interface is marked as listed. An
            // interface with nothing else, or with no address at all, is therefore left out, which
            // is why "loopback" below is constantly false.
            if (address.isLoopback())
                continue;
            listed = true;
            // The protocol is tested first, so a link-local IPv4 address counts as ipv4, and only
            // IPv6 addresses reach the link-local test.
            if (address.protocol() == QAbstractSocket::IPv4Protocol)
                ++ipv4;
            else if (address.isLinkLocal())
                ++linkLocal;
            else
                ++ipv6;
        }
        if (!listed)
            continue;
        interfaces.push_back(Json{{"name", diagUtf8(interface.name())},
                                  {"ipv4", ipv4},
                                  {"ipv6", ipv6},
                                  {"ipv6LinkLocal", linkLocal},
                                  {"loopback", false}});
    }
    return interfaces;
}

QCoro::Task<Json> proxiesSection(platform::Ref ref) {
    const auto stream =
        ref.read(diagnosticsCoreProvider)->background()->outboundsInfo({}, CallLimit::deadline(kDiagnosticsCoreCallLimit));
    // The call delivers a stream of lists, of which only the first is used.
    const auto list = co_await platform::firstValue(stream);
    co_return groupsJson(list);
}

// Has nothing to wait for, but is a coroutine so that it fits the section list like the others.
QCoro::Task<Json> networkSection(platform::Ref) {
    co_return interfacesJson();
}

QCoro::Task<Json> settingsSection(platform::Ref ref) {
    const auto store = co_await ref.readFuture(sharedPreferencesProvider);
    co_return maskedSettings(*store);
}

// Handles every type a stored value can have: lists become arrays, and types other than text and
// lists go to JSON as they are.
Json plainSettingValue(const StoredValue& value) {
    return std::visit(
        [](const auto& stored) -> Json {
            using V = std::decay_t<decltype(stored)>;
            if constexpr (std::is_same_v<V, QString>) {
                // The cut text ends with its full length: 5000 characters give the first 4000
                // followed by "… <5000 characters>".
                if (stored.size() > kSettingTextLimit)
                    return diagUtf8(stored.left(kSettingTextLimit) + QStringLiteral("… <") + QString::number(stored.size()) +
                                QStringLiteral(" characters>"));
                return diagUtf8(stored);
            } else if constexpr (std::is_same_v<V, QStringList>) {
                Json list = Json::array();
                for (const QString& item : stored)
                    list.push_back(diagUtf8(item));
                return list;
            } else {
                return stored;
            }
        },
        value);
}

// Tells how much is stored, but not what.
Json maskedSettingValue(const QString& key, const StoredValue& value) {
    if (const auto* list = std::get_if<QStringList>(&value))
        return "<" + std::to_string(list->size()) + " entries>";
    if (const auto* text = std::get_if<QString>(&value)) {
        // Some lists are stored as one text with semicolons. "a;b;;c" counts as 3 entries because
        // empty parts are dropped. This test comes before the one for empty text, so an empty list
        // reads "<0 entries>" and not "<empty>".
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

// The section and the ref are taken by value, so the coroutine frame owns its copies and does not
// depend on the caller's variables.
QCoro::Task<BoxedJson> collectBoxed(DiagnosticsSection section, platform::Ref ref) {
    Json json = co_await section.collect(ref);
    BoxedJson boxed;
    boxed.json = std::move(json);
    co_return boxed;
}

} // namespace

// The words match anywhere in the key and are case-sensitive, so "proxy-password" is masked.
// maskedSettings writes a key without any of them in plain form, so a new setting that must be
// masked needs a matching word here.
bool isSensitiveSettingKey(const QString& key) {
    static const QRegularExpression sensitive(
        QStringLiteral("password|secret|license|token|pairing|clean-ip|per_app_proxy_(include|exclude)_list"));
    return sensitive.match(key).hasMatch();
}

Json maskedSettings(const KeyValueStore& store) {
    QStringList keys = store.keys();
    // The JSON type keeps insertion order, so sorting the keys first makes two snapshots easy to
    // compare.
    keys.sort();
    Json settings = Json::object();
    for (const QString& key : keys) {
        const auto value = store.get(key);
        // A key that is listed but yields no value is written as null, so it does not vanish from
        // the output.
        if (!value)
            settings[diagUtf8(key)] = nullptr;
        else
            settings[diagUtf8(key)] = isSensitiveSettingKey(key) ? maskedSettingValue(key, *value) : plainSettingValue(*value);
    }
    return settings;
}

// The order here is the order in the snapshot. The names become its keys, so they must be unique:
// a repeated name would overwrite the earlier section.
DiagnosticsSections appDiagnosticsSections() {
    return std::make_shared<const std::vector<DiagnosticsSection>>(std::vector<DiagnosticsSection>{{QStringLiteral("app"), appSection},           {QStringLiteral("system"), systemSection},
            {QStringLiteral("connection"), connectionSection}, {QStringLiteral("profiles"), profilesSection},
            {QStringLiteral("core"), coreSection},         {QStringLiteral("proxies"), proxiesSection},
            {QStringLiteral("network"), networkSection},   {QStringLiteral("settings"), settingsSection}});
}

QCoro::Task<Json> collectAppDiagnostics(platform::Ref ref) {
    platform::Clock& clock = *ref.read(clockProvider);
    Json snapshot = Json::object();
    snapshot["collectedAt"] = diagUtcIso(clock.now());
    // The local shared pointer keeps the list alive across the waits in the loop.
    const auto sections = ref.read(diagnosticsSectionsProvider);
    for (const DiagnosticsSection& section : *sections) {
        Json value;
        try {
            // The sections run one after another, so their waiting times add up. A result without
            // a value supplies its error text, while an exception from the section ends in the
            // handler below, and either way the loop goes on.
            auto result = co_await platform::waitAtMost(collectBoxed(section, ref), kDiagnosticsSectionLimit, clock);
            if (result)
                value = std::move(result->json);
            else
                value = errorJson(result.error().what());
        } catch (...) {
            value = errorJson(diagUtf8(errorText(std::current_exception())));
        }
        snapshot[diagUtf8(section.name)] = std::move(value);
    }
    co_return snapshot;
}

// The collecting loop takes its list from here instead of calling appDiagnosticsSections itself,
// so what this provider yields decides which sections are reported.
const platform::Provider<DiagnosticsSections> diagnosticsSectionsProvider{
    "diagnosticsSectionsProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) { return appDiagnosticsSections(); }};
