#pragma once

#include <filesystem>
#include <string>

namespace standin {

// "tunnel connect <file>": hands the tunnel request (JSON with configContent, configName, settingsJSON, resources,
// disableMemoryLimit, ownerPid) to the background service and returns once its engine runs. Empty text on
// success, else a short reason.
std::string tunnelConnect(const std::filesystem::path& requestFile);

// "tunnel disconnect": stops the service's engine. A service that does not answer has nothing running.
std::string tunnelDisconnect();

} // namespace standin
