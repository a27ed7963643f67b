#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

namespace host {

class TunnelCommands;
struct ServiceProbe;

struct InstallLimits {
    int readyAttempts = 50;
    std::chrono::milliseconds pause{100};
    // The administrator prompt waits for the user; past this the prompt is given up.
    std::chrono::milliseconds prompt{300'000};
};

// Makes sure a service matching this build is installed and running: when the probe is not ready it runs the
// install script as root through pkexec ("pkexec /bin/bash <script> <install path> <user>", an argv list) and
// waits for the service to come up. Runs only on the tunnel service's queue; it blocks there for the whole check.
class ServiceInstaller {
public:
    // script: the install script's full path, empty when the build has no resource folder.
    ServiceInstaller(TunnelCommands& commands, QString script, QString installPath, InstallLimits limits = {});

    // No text means the service is ready.
    std::optional<QString> ensureInstalledSync();
    // No text means the script ran.
    std::optional<QString> install();

    // Ends a running prompt and wait early (the program is closing); any thread.
    void abort() { aborted_ = true; }

    // Called with each probe's result, so the owner can keep its last answer.
    std::function<void(const ServiceProbe& probe)> onProbed;

private:
    ServiceProbe probe();

    TunnelCommands& commands_;
    QString script_;
    QString installPath_;
    InstallLimits limits_;
    std::atomic<bool> aborted_{false};
};

namespace install_text {
inline constexpr char missingFromBuild[] = "The VPN service is missing from this build.";
inline constexpr char cancelled[] = "Installing the VPN service was cancelled.";
inline constexpr char failedPrefix[] = "Couldn't install the VPN service: ";
inline constexpr char denied[] = "administrator permission was refused";
inline constexpr char promptTimedOut[] = "the administrator prompt was not answered in time";
inline constexpr char noPkexec[] = "pkexec is not available";
inline constexpr char unknownError[] = "unknown error";
inline constexpr char secretMissing[] = "The VPN service secret is missing. Reinstall the VPN service.";
inline constexpr char differentCore[] =
    "The VPN service is still running a different Quillmarsh core. Try connecting again.";
inline constexpr char foreignListener[] =
    "Another program, not the VPN service, holds the VPN service's port 18020. Quit it and try connecting again.";
inline constexpr char didNotStart[] = "The VPN service was installed but did not start.";
} // namespace install_text

} // namespace host
