/*
 * Converts the AmneziaWG, MASQUE and scanner tuning records to and from JSON, and renders records
 * as log text. The readers use optional helpers with fallbacks equal to the member defaults, so an
 * empty object gives a default record, which orNull then turns into nullopt. Each toString runs
 * its own toJson through recordText, which masks secret keys at the top level itself and leaves
 * nested values to maskedSecrets.
 */
#include "singbox/model/singbox_warp_tuning.h"

using namespace optionjson;

SingboxWarpAwgOption SingboxWarpAwgOption::fromJson(const OrderedJson& json) {
    SingboxWarpAwgOption o;
    // These fallbacks must stay equal to the member initialisers, or a record read from an empty
    // object would no longer compare equal to a default one in orNull.
    o.jc = optionalInt(json, "jc", 0);
    o.jmin = optionalInt(json, "jmin", 0);
    o.jmax = optionalInt(json, "jmax", 0);
    o.s1 = optionalInt(json, "s1", 0);
    o.s2 = optionalInt(json, "s2", 0);
    o.s3 = optionalInt(json, "s3", 0);
    o.s4 = optionalInt(json, "s4", 0);
    o.h1 = optionalText(json, "h1", {});
    o.h2 = optionalText(json, "h2", {});
    o.h3 = optionalText(json, "h3", {});
    o.h4 = optionalText(json, "h4", {});
    o.i1 = optionalText(json, "i1", {});
    o.i2 = optionalText(json, "i2", {});
    o.i3 = optionalText(json, "i3", {});
    o.i4 = optionalText(json, "i4", {});
    o.i5 = optionalText(json, "i5", {});
    return o;
}

OrderedJson SingboxWarpAwgOption::toJson() const {
    return OrderedJson{{"jc", jc},           {"jmin", jmin},       {"jmax", jmax},       {"s1", s1},
                       {"s2", s2},           {"s3", s3},           {"s4", s4},           {"h1", text(h1)},
                       {"h2", text(h2)},     {"h3", text(h3)},     {"h4", text(h4)},     {"i1", text(i1)},
                       {"i2", text(i2)},     {"i3", text(i3)},     {"i4", text(i4)},     {"i5", text(i5)}};
}

// Compares against a freshly built default, so one changed field is enough to keep the whole
// record: jc = 4 with everything else untouched returns all sixteen values, not just jc.
std::optional<SingboxWarpAwgOption> SingboxWarpAwgOption::orNull() const {
    if (*this == SingboxWarpAwgOption{})
        return std::nullopt;
    return *this;
}

QString SingboxWarpAwgOption::toString() const {
    return recordText("SingboxWarpAwgOption", toJson());
}

SingboxWarpMasqueOption SingboxWarpMasqueOption::fromJson(const OrderedJson& json) {
    SingboxWarpMasqueOption o;
    // The default is the word auto, not an empty text, so an explicit empty vhttp makes the record
    // differ from the default.
    o.vhttp = optionalText(json, "vhttp", QStringLiteral("auto"));
    o.serverName = optionalText(json, "server-name", {});
    o.useIpv6 = optionalBool(json, "use-ipv6", false);
    o.udpTimeout = optionalInt(json, "udp-timeout", 0);
    o.udpKeepalive = optionalInt(json, "udp-keepalive", 0);
    o.udpInitialPacketSize = optionalInt(json, "udp-initial-packet-size", 0);
    o.reconnectDelay = optionalInt(json, "reconnect-delay", 0);
    o.tlsInsecure = optionalBool(json, "tls-insecure", false);
    o.tlsFragment = optionalBool(json, "tls-fragment", false);
    o.tlsFragmentFallbackDelay = optionalInt(json, "tls-fragment-fallback-delay", 0);
    o.tlsRecordFragment = optionalBool(json, "tls-record-fragment", false);
    o.echEnabled = optionalBool(json, "ech-enabled", false);
    o.echConfig = optionalText(json, "ech-config", {});
    o.echQueryServerName = optionalText(json, "ech-query-server-name", {});
    return o;
}

OrderedJson SingboxWarpMasqueOption::toJson() const {
    return OrderedJson{{"vhttp", text(vhttp)},
                       {"server-name", text(serverName)},
                       {"use-ipv6", useIpv6},
                       {"udp-timeout", udpTimeout},
                       {"udp-keepalive", udpKeepalive},
                       {"udp-initial-packet-size", udpInitialPacketSize},
                       {"reconnect-delay", reconnectDelay},
                       {"tls-insecure", tlsInsecure},
                       {"tls-fragment", tlsFragment},
                       {"tls-fragment-fallback-delay", tlsFragmentFallbackDelay},
                       {"tls-record-fragment", tlsRecordFragment},
                       {"ech-enabled", echEnabled},
                       {"ech-config", text(echConfig)},
                       {"ech-query-server-name", text(echQueryServerName)}};
}

std::optional<SingboxWarpMasqueOption> SingboxWarpMasqueOption::orNull() const {
    if (*this == SingboxWarpMasqueOption{})
        return std::nullopt;
    return *this;
}

QString SingboxWarpMasqueOption::toString() const {
    return recordText("SingboxWarpMasqueOption", toJson());
}

SingboxWarpScannerOption SingboxWarpScannerOption::fromJson(const OrderedJson& json) {
    SingboxWarpScannerOption o;
    // Noise search is on unless switched off, so a record whose only change is search-noise =
    // false is not the default and orNull keeps it.
    o.searchNoise = optionalBool(json, "search-noise", true);
    o.maxRtt = optionalInt(json, "max-rtt", 0);
    o.timeout = optionalInt(json, "timeout", 0);
    o.count = optionalInt(json, "count", 0);
    o.concurrency = optionalInt(json, "concurrency", 0);
    o.ports = optionalIntList(json, "ports");
    o.cidrs = optionalTextList(json, "cidrs");
    return o;
}

OrderedJson SingboxWarpScannerOption::toJson() const {
    // Starting from an explicit array makes an empty port list come out as [] and not as null.
    auto portList = OrderedJson::array();
    for (const auto port : ports)
        portList.push_back(port);
    return OrderedJson{{"search-noise", searchNoise}, {"max-rtt", maxRtt},           {"timeout", timeout},
                       {"count", count},              {"concurrency", concurrency}, {"ports", std::move(portList)},
                       {"cidrs", textList(cidrs)}};
}

std::optional<SingboxWarpScannerOption> SingboxWarpScannerOption::orNull() const {
    if (*this == SingboxWarpScannerOption{})
        return std::nullopt;
    return *this;
}

QString SingboxWarpScannerOption::toString() const {
    return recordText("SingboxWarpScannerOption", toJson());
}

namespace {

// Keys are matched exactly, in their kebab-case JSON spelling. A new secret field must be added
// here, or its value appears in the logs in full.
bool isSecretKey(const std::string& key) {
    return key == "license-key" || key == "conduit-pairing-id" || key == "lan-sharing-password";
}

// Nested records are dumped whole, so their secrets are masked at every depth.
OrderedJson maskedSecrets(const OrderedJson& json) {
    // Array items have no key of their own, so each is searched for objects that may hold secrets.
    if (json.is_array()) {
        OrderedJson out = OrderedJson::array();
        for (const auto& item : json)
            out.push_back(maskedSecrets(item));
        return out;
    }
    // Scalars are returned as they are; whether one is secret was already decided by its key in
    // the enclosing object.
    if (!json.is_object())
        return json;
    OrderedJson out = OrderedJson::object();
    // The key is tested before descending, so a secret's value is replaced whole, whatever its
    // type. Insertion keeps the original key order.
    for (auto it = json.begin(); it != json.end(); ++it)
        out[it.key()] = isSecretKey(it.key()) ? OrderedJson("***") : maskedSecrets(it.value());
    return out;
}

} // namespace

// Walks the top-level members in JSON order and joins them with commas; an empty object gives just
// the name and "()".
QString recordText(const char* name, const OrderedJson& json) {
    QString out = QString::fromLatin1(name) + QLatin1Char('(');
    bool first = true;
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (!first)
            out += QStringLiteral(", ");
        first = false;
        QString field;
        bool upper = false;
        // Drops each dash and raises the letter after it: "udp-initial-packet-size" becomes
        // "udpInitialPacketSize". Only top-level keys are rewritten; keys inside nested records
        // keep their dashes.
        for (const char c : it.key()) {
            if (c == '-') {
                upper = true;
                continue;
            }
            field += upper ? QChar::fromLatin1(c).toUpper() : QChar::fromLatin1(c);
            upper = false;
        }
        out += field + QStringLiteral(": ");
        // The secret test has to come first, because the string branch prints its value verbatim.
        // An empty secret also shows as ***, so the log does not reveal whether one is set.
        // Strings appear without quotes, while numbers, booleans, nulls and nested records use
        // their JSON form.
        if (isSecretKey(it.key()))
            out += QStringLiteral("***");
        else if (it.value().is_string())
            out += QString::fromStdString(it.value().get_ref<const std::string&>());
        else
            out += QString::fromStdString(maskedSecrets(it.value()).dump());
    }
    return out + QLatin1Char(')');
}
