/*
 * Checks how loosely typed values, from the app's start call and from the bundle's info, become
 * typed settings and errors. Values are not converted between kinds: a required value of the wrong
 * kind refuses the whole start, an optional one falls back to its default. The tests call the
 * parsing and mapping functions directly, so no channel or tunnel runs.
 */
#include "vpn/bundle_settings.h"
#include "vpn/vpn_channel.h"

#include <gtest/gtest.h>

using platform::EncodableMap;
using platform::EncodableValue;

namespace {

// The smallest arguments that parse; the tests change or remove entries from here, so a refusal
// comes from the changed entry alone.
EncodableMap validStart() {
    return {{QStringLiteral("configContent"), QStringLiteral("{}")}, {QStringLiteral("settingsJSON"), QString()}};
}

// The map is taken by value, so a case changes its own copy. An entry already under the key is
// replaced, which the configContent cases need.
EncodableMap with(EncodableMap map, const char* key, EncodableValue value) {
    map.insert(QString::fromLatin1(key), std::move(value));
    return map;
}

EncodableMap without(EncodableMap map, const char* key) {
    map.remove(QString::fromLatin1(key));
    return map;
}

} // namespace

TEST(StartArguments, UnusableConfigurationsAreRefused) {
    // The two required texts differ: configContent must not be empty, settingsJSON may be. A byte
    // array holding {} is still not text.
    const std::pair<const char*, EncodableValue> refused[] = {
        {"no map", QStringLiteral("{}")},
        {"no arguments", EncodableValue()},
        {"configContent missing", without(validStart(), "configContent")},
        {"configContent empty", with(validStart(), "configContent", QString())},
        {"configContent not text", with(validStart(), "configContent", QByteArray("{}"))},
        {"settingsJSON missing", without(validStart(), "settingsJSON")},
        {"settingsJSON not text", with(validStart(), "settingsJSON", 1)},
    };
    for (const auto& [name, arguments] : refused)
        EXPECT_FALSE(host::StartArguments::parse(arguments)) << name;
    EXPECT_TRUE(host::StartArguments::parse(validStart())); // an empty settingsJSON is accepted
}

TEST(StartArguments, OptionalValuesOfTheWrongKindTakeTheirDefaults) {
    // The number 7 does not become a name, the text "true" does not become true, and 1 does not
    // count as a boolean.
    const auto defaults = host::StartArguments::parse(
        with(with(with(with(validStart(), "configName", 7), "disableMemoryLimit", QStringLiteral("true")),
                  "proxyOnly", 1),
             "resources", EncodableMap{{QStringLiteral("a"), QByteArray("x")}, {QStringLiteral("b"), QStringLiteral("y")}}));
    // Stops the test here on a refusal, since the lines below dereference the optional.
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->configName, QStringLiteral("Korvane"));
    EXPECT_FALSE(defaults->disableMemoryLimit);
    EXPECT_FALSE(defaults->proxyOnly);
    EXPECT_TRUE(defaults->resources.isEmpty()); // one value that is no byte block empties them all

    const auto given = host::StartArguments::parse(
        with(with(with(validStart(), "configName", QString()), "proxyOnly", true), "resources",
             EncodableMap{{QStringLiteral("geo"), QByteArray("\x00\x01", 2)}}));
    ASSERT_TRUE(given);
    EXPECT_EQ(given->configName, QString()); // an empty name stays empty
    EXPECT_TRUE(given->proxyOnly);
    ASSERT_EQ(given->resources.size(), 1);
    // The length 2 is given because the first byte is zero; without it the array would end there
    // and be empty.
    EXPECT_EQ(given->resources.front().second, QByteArray("\x00\x01", 2));
}

TEST(VpnChannel, OnlyTheHostsApprovalErrorHasItsOwnCode) {
    EXPECT_EQ(host::channelErrorOf(host::VpnError::host(QStringLiteral("allow"), host::VpnErrorCode::approvalRequired)),
              (platform::MethodError{QStringLiteral("MACOS_VPN_APPROVAL_REQUIRED"), QStringLiteral("allow"), {}}));
    EXPECT_EQ(host::channelErrorOf(host::VpnError::host(QStringLiteral("x"))).code, QStringLiteral("MACOS_VPN"));
    // An error of a foreign domain gets the general code; its domain and its number 2 do not show
    // in the code.
    EXPECT_EQ(host::channelErrorOf({QStringLiteral("OSSystemExtensionErrorDomain"), 2, QStringLiteral("y")}).code,
              QStringLiteral("MACOS_VPN"));
}

TEST(BundleSettings, KeysCountOnlyAsTheirExactTexts) {
    EXPECT_EQ(host::BundleSettings::fromInfo({}).extensionIdentifier,
              QString::fromLatin1(host::kDefaultExtensionIdentifier));
    // The kind differs from the accepted text by its capitals alone, and the identifier is a
    // number, so both settings keep their defaults.
    const auto settings = host::BundleSettings::fromInfo({{QStringLiteral("KorvaneTunnelKind"), QStringLiteral("App-Extension")},
                                                          {QStringLiteral("KorvaneTunnelBundleIdentifier"), 5}});
    EXPECT_FALSE(settings.appExtension);
    EXPECT_EQ(settings.extensionIdentifier, QString::fromLatin1(host::kDefaultExtensionIdentifier));
    EXPECT_TRUE(host::BundleSettings::fromInfo({{QStringLiteral("KorvaneTunnelKind"), QStringLiteral("app-extension")}})
                    .appExtension);
}
