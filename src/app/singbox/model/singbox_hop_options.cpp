/*
 * Converts the WARP, Psiphon and profile settings of a chained hop between JSON and structs. Each
 * fromJson reads kebab-case keys one by one through the optionjson helpers, and the matching
 * toJson writes the same keys back in a fixed order. toString passes that JSON to recordText, so a
 * key added to toJson also shows up in the logs. A new field needs a line in both directions, or
 * it is lost on a round trip.
 */
#include "singbox/model/singbox_hop_options.h"

using namespace optionjson;

SingboxExtraSecurityWarpOption SingboxExtraSecurityWarpOption::fromJson(const OrderedJson& json) {
    SingboxExtraSecurityWarpOption o;
    // The licence key is the one value read with a require helper here; the fallbacks below repeat
    // the member defaults in the header, so change both together.
    o.licenseKey = requireText(json, "license-key");
    o.endpoint = optionalEnum(json, "endpoint", WarpEndpointSource::profile);
    o.cleanIp = optionalText(json, "clean-ip", {});
    o.cleanPort = optionalInt(json, "clean-port", 0);
    o.mtu = optionalInt(json, "mtu", 0);
    o.masque = nullableRecord<SingboxWarpMasqueOption>(json, "masque");
    o.awg = nullableRecord<SingboxWarpAwgOption>(json, "awg");
    return o;
}

OrderedJson SingboxExtraSecurityWarpOption::toJson() const {
    return OrderedJson{{"license-key", text(licenseKey)}, {"endpoint", word(endpoint)},
                       {"clean-ip", text(cleanIp)},       {"clean-port", cleanPort},
                       {"mtu", mtu},                      {"masque", recordOrNull(masque)},
                       {"awg", recordOrNull(awg)}};
}

QString SingboxExtraSecurityWarpOption::toString() const {
    return recordText("SingboxExtraSecurityWarpOption", toJson());
}

SingboxUnblockerWarpOption SingboxUnblockerWarpOption::fromJson(const OrderedJson& json) {
    SingboxUnblockerWarpOption o;
    o.licenseKey = requireText(json, "license-key");
    // A missing endpoint means scan here but profile in the extra-security record, so the two
    // readers are not interchangeable.
    o.endpoint = optionalEnum(json, "endpoint", WarpEndpointSource::scan);
    o.cleanIp = requireText(json, "clean-ip");
    o.cleanPort = requireInt(json, "clean-port");
    o.mtu = optionalInt(json, "mtu", 0);
    o.scanner = nullableRecord<SingboxWarpScannerOption>(json, "scanner");
    o.masque = nullableRecord<SingboxWarpMasqueOption>(json, "masque");
    o.awg = nullableRecord<SingboxWarpAwgOption>(json, "awg");
    // Ranges are parsed from JSON here and go back out as text through format().
    o.noise = requireRange(json, "noise");
    o.noiseSize = requireRange(json, "noise-size");
    o.noiseDelay = requireRange(json, "noise-delay");
    o.noiseMode = requireText(json, "noise-mode");
    return o;
}

OrderedJson SingboxUnblockerWarpOption::toJson() const {
    return OrderedJson{{"license-key", text(licenseKey)},
                       {"endpoint", word(endpoint)},
                       {"clean-ip", text(cleanIp)},
                       {"clean-port", cleanPort},
                       {"mtu", mtu},
                       {"scanner", recordOrNull(scanner)},
                       {"masque", recordOrNull(masque)},
                       {"awg", recordOrNull(awg)},
                       {"noise", text(noise.format())},
                       {"noise-size", text(noiseSize.format())},
                       {"noise-delay", text(noiseDelay.format())},
                       {"noise-mode", text(noiseMode)}};
}

QString SingboxUnblockerWarpOption::toString() const {
    return recordText("SingboxUnblockerWarpOption", toJson());
}

SingboxPsiphonOption SingboxPsiphonOption::fromJson(const OrderedJson& json) {
    // The values bind by position, so their order must match the member declarations; they are
    // also evaluated left to right, so a bad region is reported first.
    return {requireEnum<PsiphonRegion>(json, "region"), requireText(json, "conduit-pairing-id")};
}

OrderedJson SingboxPsiphonOption::toJson() const {
    return OrderedJson{{"region", word(region)}, {"conduit-pairing-id", text(conduitPairingId)}};
}

QString SingboxPsiphonOption::toString() const {
    return recordText("SingboxPsiphonOption", toJson());
}

SingboxProfileOption SingboxProfileOption::fromJson(const OrderedJson& json) {
    // The id stays optional so that null is kept apart from an empty text and is written back as
    // null.
    return {nullableText(json, "id")};
}

OrderedJson SingboxProfileOption::toJson() const {
    return OrderedJson{{"id", textOrNull(id)}};
}

QString SingboxProfileOption::toString() const {
    return recordText("SingboxProfileOption", toJson());
}
