/*
 * Reads and writes the TLS trick settings as a flat JSON object with six keys. fromJson uses
 * require helpers throughout, so no key has a fallback, and toJson supplies both the core's JSON
 * and the log text.
 */
#include "singbox/model/singbox_tls_tricks.h"

#include "singbox/model/singbox_warp_tuning.h"

using namespace optionjson;

SingboxTlsTricks SingboxTlsTricks::fromJson(const OrderedJson& json) {
    SingboxTlsTricks o;
    o.enableFragment = requireBool(json, "enable-fragment");
    // A range is held as an OptionalRange and written back as text by format(), not as a number
    // pair.
    o.fragmentSize = requireRange(json, "fragment-size");
    o.fragmentSleep = requireRange(json, "fragment-sleep");
    o.mixedSniCase = requireBool(json, "mixed-sni-case");
    o.enablePadding = requireBool(json, "enable-padding");
    o.paddingSize = requireRange(json, "padding-size");
    return o;
}

OrderedJson SingboxTlsTricks::toJson() const {
    return OrderedJson{{"enable-fragment", enableFragment},
                       {"fragment-size", text(fragmentSize.format())},
                       {"fragment-sleep", text(fragmentSleep.format())},
                       {"mixed-sni-case", mixedSniCase},
                       {"enable-padding", enablePadding},
                       {"padding-size", text(paddingSize.format())}};
}

QString SingboxTlsTricks::toString() const {
    return recordText("SingboxTlsTricks", toJson());
}
