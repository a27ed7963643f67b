#pragma once

#include "singbox/model/option_enums.h"
#include "singbox/model/singbox_warp_tuning.h"

// The WARP settings of the extra-security hop: no scanner or noise; the endpoint source defaults to profile and a
// missing clean IP or port reads as empty.
struct SingboxExtraSecurityWarpOption {
    QString licenseKey;
    WarpEndpointSource endpoint = WarpEndpointSource::profile;
    QString cleanIp;
    qint64 cleanPort = 0;
    qint64 mtu = 0;
    std::optional<SingboxWarpMasqueOption> masque;
    std::optional<SingboxWarpAwgOption> awg;

    static SingboxExtraSecurityWarpOption fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
    QString toString() const;
    bool operator==(const SingboxExtraSecurityWarpOption&) const = default;
};

// The WARP settings of the unblocker hop: the endpoint source defaults to scan; clean IP and port are required.
struct SingboxUnblockerWarpOption {
    QString licenseKey;
    WarpEndpointSource endpoint = WarpEndpointSource::scan;
    QString cleanIp;
    qint64 cleanPort = 0;
    qint64 mtu = 0;
    std::optional<SingboxWarpScannerOption> scanner;
    std::optional<SingboxWarpMasqueOption> masque;
    std::optional<SingboxWarpAwgOption> awg;
    OptionalRange noise;
    OptionalRange noiseSize;
    OptionalRange noiseDelay;
    QString noiseMode;

    static SingboxUnblockerWarpOption fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
    QString toString() const;
    bool operator==(const SingboxUnblockerWarpOption&) const = default;
};

// The Psiphon settings of a hop; both hops use the same record.
struct SingboxPsiphonOption {
    PsiphonRegion region = PsiphonRegion::auto_;
    QString conduitPairingId;

    static SingboxPsiphonOption fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
    QString toString() const;
    bool operator==(const SingboxPsiphonOption&) const = default;
};
using SingboxExtraSecurityPsiphonOption = SingboxPsiphonOption;
using SingboxUnblockerPsiphonOption = SingboxPsiphonOption;

// The profile used as a hop; both hops use the same record.
struct SingboxProfileOption {
    std::optional<QString> id;

    static SingboxProfileOption fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
    QString toString() const;
    bool operator==(const SingboxProfileOption&) const = default;
};
using SingboxExtraSecurityProfileOption = SingboxProfileOption;
using SingboxUnblockerProfileOption = SingboxProfileOption;

// One chained hop: which service it uses ("warp_auto", "warp", "warp_awg", "warp_masque", "psiphon" or "profile")
// and the settings of each service.
template <typename Warp> struct SingboxHopOption {
    QString mode;
    Warp warp;
    SingboxPsiphonOption psiphon;
    SingboxProfileOption profile;

    static SingboxHopOption fromJson(const OrderedJson& json) {
        using namespace optionjson;
        return {requireText(json, "mode"), Warp::fromJson(requireObject(json, "warp")),
                SingboxPsiphonOption::fromJson(requireObject(json, "psiphon")),
                SingboxProfileOption::fromJson(requireObject(json, "profile"))};
    }
    OrderedJson toJson() const {
        return OrderedJson{{"mode", optionjson::text(mode)},
                           {"warp", warp.toJson()},
                           {"psiphon", psiphon.toJson()},
                           {"profile", profile.toJson()}};
    }
    bool operator==(const SingboxHopOption&) const = default;
};

struct SingboxExtraSecurityOption : SingboxHopOption<SingboxExtraSecurityWarpOption> {
    static SingboxExtraSecurityOption fromJson(const OrderedJson& json) { return {SingboxHopOption::fromJson(json)}; }
    QString toString() const { return recordText("SingboxExtraSecurityOption", toJson()); }
};

struct SingboxUnblockerOption : SingboxHopOption<SingboxUnblockerWarpOption> {
    static SingboxUnblockerOption fromJson(const OrderedJson& json) { return {SingboxHopOption::fromJson(json)}; }
    QString toString() const { return recordText("SingboxUnblockerOption", toJson()); }
};
