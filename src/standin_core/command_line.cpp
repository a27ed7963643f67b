#include "command_line.h"

#include "background_service.h"
#include "build_info.h"
#include "process_lifetime.h"
#include "tunnel_commands.h"

namespace standin {

namespace {

constexpr const char* kTunnelUsage = "usage: tunnel connect <request file> | tunnel disconnect | tunnel build-id";

} // namespace

std::string runCommandLine(std::span<const std::string> words) {
    if (words.size() < 2)
        return "usage: tunnel <command> | admin_bgservice";
    const auto& command = words[1];
    if (command == "admin_bgservice")
        return runBackgroundService(words.subspan(2));
    if (command != "tunnel" && command != "--tunnel")
        return "unknown command \"" + command + "\"";
    if (words.size() == 3 && words[2] == "build-id") {
        printLine(kBuildId);
        return {};
    }
    if (words.size() == 3 && words[2] == "disconnect")
        return tunnelDisconnect();
    if (words.size() == 4 && words[2] == "connect")
        return tunnelConnect(words[3]);
    return kTunnelUsage;
}

} // namespace standin
