/*
 * Defines the content, key and title of the built-in route rules and recognises them among stored
 * rules. A rule's key is written into its name when the content is made, and that name is all that
 * later identifies it, so changing a key would orphan rules already stored. The functions keep no
 * state of their own; each switches on or compares the enum value.
 */
#include "features/route_rules/builtin_rule.h"

#include "core/model/region_presentation.h"

#include "gen/translations.h"
#include "korvanecore/route_rule_factory.h"

#include <QRegularExpression>

namespace {

// Settings of the build: where the rule sets are downloaded from.
constexpr auto kGeoRepository = "https://raw.korvane.app/korvane/korvane-geo/";
constexpr auto kAppleRuleSet = "https://raw.korvane.app/korvane/korvane-geo/rule-set/geosite-apple.srs";

// Appends the path as it is; the base already ends in a slash, so the path must not begin with
// one.
QString geo(const char* path) {
    return QString::fromLatin1(kGeoRepository) + QLatin1String(path);
}

} // namespace

// Local and regional traffic bypass at once when added; the other two rules start switched off.
bool builtinRuleEnabledWhenAdded(BuiltinRule value) {
    return value == BuiltinRule::bypassLan || value == BuiltinRule::bypassRegion;
}

// For example, blockAds gives "builtin:blockAds".
QString builtinRuleKey(BuiltinRule value) {
    return QStringLiteral("builtin:") + enumName(value);
}

config::Rule builtinRuleContent(BuiltinRule value) {
    RuleParts parts;
    parts.name = builtinRuleKey(value);
    switch (value) {
    case BuiltinRule::bypassLan:
        // Local, loopback, link-local, multicast and unspecified addresses, for IPv4 first and
        // then for IPv6.
        parts.ipCidrs = {QStringLiteral("10.0.0.0/8"),     QStringLiteral("172.16.0.0/12"),
                         QStringLiteral("192.168.0.0/16"), QStringLiteral("127.0.0.0/8"),
                         QStringLiteral("169.254.0.0/16"), QStringLiteral("224.0.0.0/4"),
                         QStringLiteral("0.0.0.0/32"),     QStringLiteral("fc00::/7"),
                         QStringLiteral("fe80::/10"),      QStringLiteral("::1/128"),
                         QStringLiteral("ff00::/8"),       QStringLiteral("::/128")};
        return makeRule(config::direct, parts);
    case BuiltinRule::systemDirect:
        parts.ruleSets = {QString::fromLatin1(kAppleRuleSet)};
        parts.domainSuffixes = {QStringLiteral("apple.com"),         QStringLiteral("icloud.com"),
                                QStringLiteral("icloud-content.com"), QStringLiteral("apple-dns.net"),
                                QStringLiteral("cdn-apple.com"),      QStringLiteral("mzstatic.com"),
                                QStringLiteral("aaplimg.com"),        QStringLiteral("itunes.com"),
                                QStringLiteral("apple-cloudkit.com"), QStringLiteral("apple-mapkit.com"),
                                QStringLiteral("testflight.apple.com")};
        return makeRule(config::direct, parts);
    case BuiltinRule::blockAds:
        parts.ruleSets = {geo("rule-set/block/geosite-category-ads-all.srs"), geo("rule-set/block/geosite-malware.srs"),
                          geo("rule-set/block/geosite-phishing.srs"), geo("rule-set/block/geosite-cryptominers.srs"),
                          geo("rule-set/block/geoip-malware.srs"), geo("rule-set/block/geoip-phishing.srs")};
        return makeRule(config::block, parts);
    case BuiltinRule::bypassRegion:
        // "{region}" stays as written: the option set carries the region separately.
        parts.ruleSets = {geo("rule-set/country/geosite-{region}.srs"), geo("rule-set/country/geoip-{region}.srs")};
        return makeRule(config::direct, parts);
    }
    // Reached only by a value outside the enumeration; the result is then an empty rule without a
    // name.
    return {};
}

// Compares the name alone, so a built-in rule whose content was changed is still recognised, and a
// renamed one is not.
std::optional<BuiltinRule> builtinRuleOf(const config::Rule& rule) {
    const QString name = QString::fromStdString(rule.name());
    for (const auto value : {BuiltinRule::bypassLan, BuiltinRule::systemDirect, BuiltinRule::blockAds,
                             BuiltinRule::bypassRegion}) {
        if (name == builtinRuleKey(value))
            return value;
    }
    // The older name is accepted for reading only; builtinRuleKey never produces it.
    if (name == QLatin1String("builtin:appleDirect"))
        return BuiltinRule::systemDirect;
    return std::nullopt;
}

QString present(BuiltinRule value, const Translations& t, Region region) {
    const auto& texts = t.pages().settings().routing().builtinRules();
    switch (value) {
    case BuiltinRule::bypassLan:
        return texts.bypassLan();
    case BuiltinRule::systemDirect:
        return texts.systemDirect().apple();
    case BuiltinRule::blockAds:
        return texts.blockAds();
    case BuiltinRule::bypassRegion: {
        const QString label = present(region, t);
        // Strips a trailing code in brackets from the region's label: "Somewhere (XY)" becomes
        // "Somewhere", and a label without one stays whole. The pattern is static, so it is
        // compiled once.
        static const QRegularExpression code(QStringLiteral("\\s*\\(\\w+\\)$"));
        // replace() edits in place, hence the copy of the constant label.
        return texts.bypassRegion(QString(label).replace(code, QString()));
    }
    }
    return {};
}
