// The option holders of plain values and records; see config_option_instances.h.
#include "features/settings/data/config_option_instances.h"

// Here both arguments are the same type, so the value is stored in the form in which it is used.
// The pairs match the first group of extern declarations in the header; removing one here while
// its declaration stays leads to unresolved symbols at link time.
template class PreferencesEntry<bool, bool>;
template class PreferencesNotifier<bool, bool>;
template class PreferencesEntry<qint64, qint64>;
template class PreferencesNotifier<qint64, qint64>;
template class PreferencesEntry<QString, QString>;
template class PreferencesNotifier<QString, QString>;
template class PreferencesEntry<std::optional<QString>, std::optional<QString>>;
template class PreferencesNotifier<std::optional<QString>, std::optional<QString>>;
template class PreferencesEntry<std::chrono::microseconds, qint64>;
template class PreferencesNotifier<std::chrono::microseconds, qint64>;
// The types stored as strings need their full definitions at this point, which arrive through the
// includes of the header.
template class PreferencesEntry<OptionalRange, QString>;
template class PreferencesNotifier<OptionalRange, QString>;
template class PreferencesEntry<SingboxWarpAwgOption, QString>;
template class PreferencesNotifier<SingboxWarpAwgOption, QString>;
template class PreferencesEntry<SingboxWarpMasqueOption, QString>;
template class PreferencesNotifier<SingboxWarpMasqueOption, QString>;
template class PreferencesEntry<SingboxWarpScannerOption, QString>;
template class PreferencesNotifier<SingboxWarpScannerOption, QString>;
