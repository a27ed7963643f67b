/*
 * Declares which option holder classes are compiled elsewhere, so that including files refer to
 * them instead of instantiating them again. Types come in pairs, a PreferencesEntry and a
 * PreferencesNotifier with the same arguments: first the type the program works with, then the
 * form it is stored in. A declaration here needs its counterpart in one of the
 * config_option_instances_*.cpp files, or the program fails to link when a member is needed from
 * it.
 */
#pragma once

// The option holders are instantiated once, in config_option_instances_*.cpp, instead of in every file that reads
// an option: their coroutines make each instantiation costly to compile.

#include "core/preferences/preferences_notifier.h"
#include "features/chain/model/chain_mode.h"
#include "features/proxy/model/speed_test_direction.h"
#include "features/settings/data/option_converters.h"
#include "singbox/model/singbox_config_option.h"

#include <chrono>
#include <optional>

// Plain values and records.
extern template class PreferencesEntry<bool, bool>;
extern template class PreferencesNotifier<bool, bool>;
// The match is by exact arguments: an int option, for example, is not covered by the qint64 pair
// and would be instantiated wherever it is used.
extern template class PreferencesEntry<qint64, qint64>;
extern template class PreferencesNotifier<qint64, qint64>;
extern template class PreferencesEntry<QString, QString>;
extern template class PreferencesNotifier<QString, QString>;
extern template class PreferencesEntry<std::optional<QString>, std::optional<QString>>;
extern template class PreferencesNotifier<std::optional<QString>, std::optional<QString>>;
// From here on the two arguments differ: the program handles a typed value, while the store holds
// a plain integer or string.
extern template class PreferencesEntry<std::chrono::microseconds, qint64>;
extern template class PreferencesNotifier<std::chrono::microseconds, qint64>;
extern template class PreferencesEntry<OptionalRange, QString>;
extern template class PreferencesNotifier<OptionalRange, QString>;
// A whole record goes into a single string, so its fields share one stored entry.
extern template class PreferencesEntry<SingboxWarpAwgOption, QString>;
extern template class PreferencesNotifier<SingboxWarpAwgOption, QString>;
extern template class PreferencesEntry<SingboxWarpMasqueOption, QString>;
extern template class PreferencesNotifier<SingboxWarpMasqueOption, QString>;
extern template class PreferencesEntry<SingboxWarpScannerOption, QString>;
extern template class PreferencesNotifier<SingboxWarpScannerOption, QString>;

// Enumerations stored by name or key.
extern template class PreferencesEntry<BalancerStrategy, QString>;
extern template class PreferencesNotifier<BalancerStrategy, QString>;
// Enumerations are stored as text and not as numbers, so reordering the enumerators does not by
// itself change what a stored value means.
extern template class PreferencesEntry<ChainMode, QString>;
extern template class PreferencesNotifier<ChainMode, QString>;
extern template class PreferencesEntry<ChainStatus, QString>;
extern template class PreferencesNotifier<ChainStatus, QString>;
extern template class PreferencesEntry<DefaultProxy, QString>;
extern template class PreferencesNotifier<DefaultProxy, QString>;
extern template class PreferencesEntry<DomainStrategy, QString>;
extern template class PreferencesNotifier<DomainStrategy, QString>;
extern template class PreferencesEntry<LogLevel, QString>;
extern template class PreferencesNotifier<LogLevel, QString>;
extern template class PreferencesEntry<PsiphonRegion, QString>;
extern template class PreferencesNotifier<PsiphonRegion, QString>;
extern template class PreferencesEntry<Region, QString>;
extern template class PreferencesNotifier<Region, QString>;
extern template class PreferencesEntry<ServiceMode, QString>;
extern template class PreferencesNotifier<ServiceMode, QString>;
extern template class PreferencesEntry<SpeedTestDirection, QString>;
extern template class PreferencesNotifier<SpeedTestDirection, QString>;
extern template class PreferencesEntry<TunImplementation, QString>;
extern template class PreferencesNotifier<TunImplementation, QString>;
extern template class PreferencesEntry<WarpEndpointSource, QString>;
extern template class PreferencesNotifier<WarpEndpointSource, QString>;
// To add an enumeration, declare both classes here and define both in
// config_option_instances_enums.cpp; for a plain value or record, use
// config_option_instances_values.cpp.
extern template class PreferencesEntry<WarpTunnel, QString>;
extern template class PreferencesNotifier<WarpTunnel, QString>;
