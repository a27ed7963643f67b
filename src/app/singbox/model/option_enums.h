/*
 * Declares the closed enums of the core options and gives each its fixed text tables. The
 * templates of enum_faces.h index these tables by the numeric value of an enumerator and search
 * them to get back from text to value, so each table must keep the declaration order of its enum.
 * Names feed the log text, keys and core words are separate faces, and where two faces share their
 * spelling one table is a reference to the other. A face with no table for an enum is a compile
 * error when used, not a failure at run time. The present and describe functions add the texts
 * meant for users.
 */
#pragma once

#include "core/app_info/release.h"
#include "features/log/model/log_level.h"
#include "singbox/model/enum_faces.h"

// A forward declaration is enough, since the functions below take it only by reference.
class Translations;

// The small closed enums of the core options. `auto` is a C++ keyword, so those values are spelled auto_ in code;
// their names stay "auto".

enum class ServiceMode { proxy, systemProxy, tun, router };
// Inserting or reordering a value shifts the numbers after it, so the names, keys and words below
// must change in the same step.
enum class BalancerStrategy { roundRobin, consistentHash, stickySession };
enum class DefaultProxy { lowest, balance, first };
enum class IPv6Mode { ipv4Only, preferIPv4, preferIPv6 };
// The IPv6 preference comes before the IPv4 one here, the reverse of IPv6Mode, so a number from
// one enum must not be cast to the other.
enum class DomainStrategy { auto_, preferIpv6, preferIpv4, ipv4Only, ipv6Only };
enum class TunImplementation { sing15, mixed, system, gvisor };
enum class ChainStatus { off, extraSecurity, unblocker };
enum class WarpTunnel { auto_, wireguard, amneziaWg, masque };
enum class WarpEndpointSource { profile, scan, custom };
// Values are spelled as full country names, while the keys below are short codes. The order
// follows the codes, not the names: switzerland (CH) comes before czechRepublic (CZ). The label
// table in present() depends on the same order.
enum class PsiphonRegion {
    auto_, austria, australia, belgium, bulgaria, canada, switzerland, czechRepublic, germany, denmark, estonia,
    spain, finland, france, unitedKingdom, croatia, hungary, ireland, india, italy, japan, latvia, netherlands,
    norway, poland, portugal, romania, serbia, sweden, singapore, slovakia, unitedStates
};

// clang-format off
template <> struct EnumNames<ServiceMode> { static constexpr std::array names{"proxy", "systemProxy", "tun", "router"}; };
template <> struct EnumTypeName<ServiceMode> { static constexpr const char* name = "ServiceMode"; };
// Keys differ from names here: tun has the name "tun" but the key "vpn", and systemProxy has
// "system-proxy". No core words are given for this enum, so coreWord and requireEnum do not
// compile for it.
template <> struct EnumKeys<ServiceMode> { static constexpr std::array keys{"proxy", "system-proxy", "vpn", "router"}; };

template <> struct EnumNames<BalancerStrategy> { static constexpr std::array names{"roundRobin", "consistentHash", "stickySession"}; };
template <> struct EnumTypeName<BalancerStrategy> { static constexpr const char* name = "BalancerStrategy"; };
// The spelling is not a plain hyphenated form of the names: consistentHash becomes
// "consistent-hashing" and stickySession becomes "sticky-sessions".
template <> struct EnumKeys<BalancerStrategy> { static constexpr std::array keys{"round-robin", "consistent-hashing", "sticky-sessions"}; };
// A reference, not a copy, so editing a key also changes the word that is written to and accepted
// from the option JSON.
template <> struct EnumWords<BalancerStrategy> { static constexpr auto& words = EnumKeys<BalancerStrategy>::keys; };

template <> struct EnumNames<DefaultProxy> { static constexpr std::array names{"lowest", "balance", "first"}; };
template <> struct EnumTypeName<DefaultProxy> { static constexpr const char* name = "DefaultProxy"; };
// Name, key and core word are one table for this enum. Renaming an entry for the logs would
// therefore change the JSON text too.
template <> struct EnumKeys<DefaultProxy> { static constexpr auto& keys = EnumNames<DefaultProxy>::names; };
template <> struct EnumWords<DefaultProxy> { static constexpr auto& words = EnumNames<DefaultProxy>::names; };

template <> struct EnumNames<IPv6Mode> { static constexpr std::array names{"ipv4Only", "preferIPv4", "preferIPv6"}; };
template <> struct EnumTypeName<IPv6Mode> { static constexpr const char* name = "IPv6Mode"; };
// ipv6ModeFromKey repeats two of these keys as literals, so a changed spelling must be changed
// there as well.
template <> struct EnumKeys<IPv6Mode> { static constexpr std::array keys{"ipv4_only", "prefer_ipv4", "prefer_ipv6"}; };
template <> struct EnumWords<IPv6Mode> { static constexpr auto& words = EnumKeys<IPv6Mode>::keys; };

template <> struct EnumNames<DomainStrategy> { static constexpr std::array names{"auto", "preferIpv6", "preferIpv4", "ipv4Only", "ipv6Only"}; };
template <> struct EnumTypeName<DomainStrategy> { static constexpr const char* name = "DomainStrategy"; };
// Position decides the meaning: preferIpv6 is 1 and gives "prefer_ipv6", ipv4Only is 3 and gives
// "ipv4_only". Some entries are spelled like those of IPv6Mode but sit at other positions.
template <> struct EnumKeys<DomainStrategy> { static constexpr std::array keys{"", "prefer_ipv6", "prefer_ipv4", "ipv4_only", "ipv6_only"}; };
template <> struct EnumWords<DomainStrategy> { static constexpr auto& words = EnumKeys<DomainStrategy>::keys; };

template <> struct EnumNames<TunImplementation> { static constexpr std::array names{"sing15", "mixed", "system", "gvisor"}; };
template <> struct EnumTypeName<TunImplementation> { static constexpr const char* name = "TunImplementation"; };
// Has core words but no keys, so enumKey and enumByKey are not available for this enum.
template <> struct EnumWords<TunImplementation> { static constexpr auto& words = EnumNames<TunImplementation>::names; };

template <> struct EnumNames<ChainStatus> { static constexpr std::array names{"off", "extraSecurity", "unblocker"}; };
template <> struct EnumTypeName<ChainStatus> { static constexpr const char* name = "ChainStatus"; };
// Only extraSecurity differs from its name, as "extra_security".
template <> struct EnumKeys<ChainStatus> { static constexpr std::array keys{"off", "extra_security", "unblocker"}; };
template <> struct EnumWords<ChainStatus> { static constexpr auto& words = EnumKeys<ChainStatus>::keys; };

template <> struct EnumNames<WarpTunnel> { static constexpr std::array names{"auto", "wireguard", "amneziaWg", "masque"}; };
template <> struct EnumTypeName<WarpTunnel> { static constexpr const char* name = "WarpTunnel"; };
// The bare "warp" belongs to wireguard, not to the automatic value, which is "warp_auto". There is
// no word table beside it, so the option JSON readers cannot be used with this enum.
template <> struct EnumKeys<WarpTunnel> { static constexpr std::array keys{"warp_auto", "warp", "warp_awg", "warp_masque"}; };

template <> struct EnumNames<WarpEndpointSource> { static constexpr std::array names{"profile", "scan", "custom"}; };
template <> struct EnumTypeName<WarpEndpointSource> { static constexpr const char* name = "WarpEndpointSource"; };
template <> struct EnumKeys<WarpEndpointSource> { static constexpr auto& keys = EnumNames<WarpEndpointSource>::names; };
template <> struct EnumWords<WarpEndpointSource> { static constexpr auto& words = EnumNames<WarpEndpointSource>::names; };

template <> struct EnumNames<PsiphonRegion> {
    // The first entry is "auto" although the enumerator is auto_. Both tables of this enum hold 32
    // entries, one for each value.
    static constexpr std::array names{
        "auto", "austria", "australia", "belgium", "bulgaria", "canada", "switzerland", "czechRepublic", "germany",
        "denmark", "estonia", "spain", "finland", "france", "unitedKingdom", "croatia", "hungary", "ireland", "india",
        "italy", "japan", "latvia", "netherlands", "norway", "poland", "portugal", "romania", "serbia", "sweden",
        "singapore", "slovakia", "unitedStates"};
};
template <> struct EnumTypeName<PsiphonRegion> { static constexpr const char* name = "PsiphonRegion"; };
template <> struct EnumKeys<PsiphonRegion> {
    // Lookups compare exactly, so "AT" finds austria while "at" finds nothing.
    static constexpr std::array keys{
        "AUTO", "AT", "AU", "BE", "BG", "CA", "CH", "CZ", "DE", "DK", "EE", "ES", "FI", "FR", "GB", "HR", "HU", "IE",
        "IN", "IT", "JP", "LV", "NL", "NO", "PL", "PT", "RO", "RS", "SE", "SG", "SK", "US"};
};
template <> struct EnumWords<PsiphonRegion> { static constexpr auto& words = EnumKeys<PsiphonRegion>::keys; };

template <> struct EnumTypeName<LogLevel> { static constexpr const char* name = "LogLevel"; };
// The log level names come from the included header, and its core words are those same names.
template <> struct EnumWords<LogLevel> { static constexpr auto& words = EnumNames<LogLevel>::names; };

// Only the type name is added here, which is what enumText needs besides the names.
template <> struct EnumTypeName<Region> { static constexpr const char* name = "Region"; };
// clang-format on

// The modes offered to the user: a sandboxed store copy offers proxy and tun, any other build adds systemProxy.
// router is never offered.
QList<ServiceMode> serviceModeChoices(Release release = readRelease());

// "prefer_ipv4" is preferIPv4; "prefer_ipv6" and "ipv6_only" are preferIPv6; anything else is ipv4Only.
IPv6Mode ipv6ModeFromKey(const QString& key);

// One overload for each enum, so the argument type picks the text node and callers need no
// enum-specific name.
QString present(ServiceMode value, const Translations& t);
QString present(BalancerStrategy value, const Translations& t);
QString present(DefaultProxy value, const Translations& t);
QString present(IPv6Mode value, const Translations& t);
QString present(DomainStrategy value, const Translations& t);
QString present(TunImplementation value, const Translations& t);
QString present(WarpTunnel value, const Translations& t);
QString present(WarpEndpointSource value, const Translations& t);
QString present(PsiphonRegion value, const Translations& t);

// Longer explanations exist for these three enums only. Asking for one of another enum does not
// compile.
QString describe(BalancerStrategy value, const Translations& t);
QString describe(DefaultProxy value, const Translations& t);
QString describe(IPv6Mode value, const Translations& t);
