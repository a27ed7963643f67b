#include "features/settings/notifier/config_option/option_import_forms.h"

#include "core/preferences/preference_enums.h"
#include "singbox/model/option_enums.h"
#include "singbox/model/singbox_warp_tuning.h"

#include <initializer_list>

namespace {

// The member at path, object by object; null when a step is missing or not an object.
OrderedJson* find(OrderedJson& root, std::initializer_list<const char*> path) {
    OrderedJson* at = &root;
    for (const char* part : path) {
        if (!at->is_object())
            return nullptr;
        const auto member = at->find(part);
        if (member == at->end())
            return nullptr;
        at = &*member;
    }
    return at;
}

const OrderedJson* findBool(OrderedJson& root, const char* key) {
    const OrderedJson* value = find(root, {key});
    return value && value->is_boolean() ? value : nullptr;
}

std::string text(const QString& value) {
    return value.toStdString();
}

// enable-tun, router-mode and set-system-proxy are what the builder makes of the service mode.
void serviceMode(OrderedJson& root) {
    if (find(root, {"service-mode"}))
        return;
    const OrderedJson* tun = findBool(root, "enable-tun");
    const OrderedJson* systemProxy = findBool(root, "set-system-proxy");
    if (!tun || !systemProxy)
        return;
    const OrderedJson* router = findBool(root, "router-mode");
    ServiceMode mode = ServiceMode::proxy;
    if (tun->get<bool>())
        mode = router && router->get<bool>() ? ServiceMode::router : ServiceMode::tun;
    else if (systemProxy->get<bool>())
        mode = ServiceMode::systemProxy;
    root["service-mode"] = text(enumKey(mode));
}

// A hop's mode is its WARP tunnel's key while the hop uses WARP.
void warpTunnel(OrderedJson& root, const char* hop) {
    const OrderedJson* mode = find(root, {hop, "mode"});
    OrderedJson* warp = find(root, {hop, "warp"});
    if (!mode || !mode->is_string() || !warp || !warp->is_object() || warp->contains("tunnel"))
        return;
    if (const auto tunnel = enumByKey<WarpTunnel>(QString::fromStdString(mode->get<std::string>())))
        (*warp)["tunnel"] = text(enumName(*tunnel));
}

// The option set holds the country code, the store the region's name.
void psiphonRegion(OrderedJson& root, const char* hop) {
    OrderedJson* region = find(root, {hop, "psiphon", "region"});
    if (!region || !region->is_string())
        return;
    const auto word = region->get<std::string>();
    if (enumByName<PsiphonRegion>(QString::fromStdString(word)))
        return;
    if (const auto value = enumByCoreWord<PsiphonRegion>(word))
        *region = text(enumName(*value));
}

// The option set holds the record (null when it is the default), the store its compact JSON text.
template <typename R> void tuningRecord(OrderedJson& root, const char* key) {
    OrderedJson* record = find(root, {"unblocker", "warp", key});
    if (!record)
        return;
    try {
        if (record->is_null())
            *record = R{}.toJson().dump();
        else if (record->is_object())
            *record = R::fromJson(*record).toJson().dump();
    } catch (const std::exception&) {
        // Left as found: the option's own import reports it.
    }
}

} // namespace

OrderedJson toStoredForms(OrderedJson options) {
    if (!options.is_object())
        return options;
    serviceMode(options);
    for (const char* hop : {"extra-security", "unblocker"}) {
        warpTunnel(options, hop);
        psiphonRegion(options, hop);
    }
    tuningRecord<SingboxWarpScannerOption>(options, "scanner");
    tuningRecord<SingboxWarpMasqueOption>(options, "masque");
    tuningRecord<SingboxWarpAwgOption>(options, "awg");
    return options;
}

bool importsNull(const QString& exportKey) {
    return exportKey == QLatin1String("extra-security.profile.id") || exportKey == QLatin1String("unblocker.profile.id");
}
