/*
 * Builds the run's one Ambient on the clock read from clockProvider.
 */
#include "core/ambient/ambient.h"

const platform::Provider<std::shared_ptr<Ambient>> ambientProvider{
    "ambientProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref& ref) { return std::make_shared<Ambient>(*ref.read(clockProvider)); }};
