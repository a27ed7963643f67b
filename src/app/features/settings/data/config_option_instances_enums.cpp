// The option holders of enumerations; see config_option_instances.h.
#include "features/settings/data/config_option_instances.h"

// These definitions make the compiler emit the classes in this file, and the extern declarations
// of the header lead other files to them at link time. The pairs follow the header's order, which
// makes a forgotten one easy to spot. Each definition may appear only once in the whole program.
template class PreferencesEntry<BalancerStrategy, QString>;
template class PreferencesNotifier<BalancerStrategy, QString>;
template class PreferencesEntry<ChainMode, QString>;
template class PreferencesNotifier<ChainMode, QString>;
template class PreferencesEntry<ChainStatus, QString>;
template class PreferencesNotifier<ChainStatus, QString>;
template class PreferencesEntry<DefaultProxy, QString>;
template class PreferencesNotifier<DefaultProxy, QString>;
template class PreferencesEntry<DomainStrategy, QString>;
template class PreferencesNotifier<DomainStrategy, QString>;
template class PreferencesEntry<LogLevel, QString>;
template class PreferencesNotifier<LogLevel, QString>;
template class PreferencesEntry<PsiphonRegion, QString>;
template class PreferencesNotifier<PsiphonRegion, QString>;
template class PreferencesEntry<Region, QString>;
template class PreferencesNotifier<Region, QString>;
template class PreferencesEntry<ServiceMode, QString>;
template class PreferencesNotifier<ServiceMode, QString>;
template class PreferencesEntry<SpeedTestDirection, QString>;
template class PreferencesNotifier<SpeedTestDirection, QString>;
template class PreferencesEntry<TunImplementation, QString>;
template class PreferencesNotifier<TunImplementation, QString>;
template class PreferencesEntry<WarpEndpointSource, QString>;
template class PreferencesNotifier<WarpEndpointSource, QString>;
// An explicit instantiation compiles the ordinary members of the class, even those nobody calls,
// so a new enumeration must support whatever these templates do with it.
template class PreferencesEntry<WarpTunnel, QString>;
template class PreferencesNotifier<WarpTunnel, QString>;
