#pragma once

#include "platform/app_bundle.h"

#include <QObject>

#include <memory>

namespace platform {
class BinaryMessenger;
} // namespace platform

namespace host {

class CodeSigning;
class ExtensionActivator;
class MacOSVPNController;
class SecureRandom;
class VpnPreferencesStore;

// The program's name in its install folder: the tunnel commands run it in "--tunnel" mode.
inline constexpr char kHostProgramName[] = "quillmarsh";

// The VPN controller of a run together with the platform pieces it talks to, assembled for an install: the
// privileged tunnel service of the install (script among its resources, the program beside it), and the Linux
// stand-ins of the tunnel-provider path (used only when the install's bundle info turns that path on).
class VpnHost final : public QObject {
public:
    VpnHost(platform::BinaryMessenger& messenger, const AppBundle& bundle, QObject* parent = nullptr);
    ~VpnHost() override;

    MacOSVPNController& controller() { return *controller_; }

private:
    std::unique_ptr<VpnPreferencesStore> store_;
    std::unique_ptr<SecureRandom> random_;
    std::unique_ptr<ExtensionActivator> activator_;
    std::unique_ptr<CodeSigning> signing_;
    std::unique_ptr<MacOSVPNController> controller_;
};

} // namespace host
