#include "korvanecore/korvane_core_service_provider.h"

#include "core/utils/clock_provider.h"
#include "korvanecore/core_interface/core_interface_desktop.h"

std::shared_ptr<KorvaneCoreService> buildKorvaneCoreService(platform::Ref& ref) {
    auto& clock = *ref.read(clockProvider);
    return std::make_shared<KorvaneCoreService>(ref, std::make_unique<CoreInterfaceDesktop>(clock), clock);
}
