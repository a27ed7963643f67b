/*
 * Picks one subcommand from the word list, runs it and passes its result text back. The number of
 * words must match exactly, so a missing or surplus word ends in a usage text instead of a partly
 * understood command.
 */
#include "command_line.h"

#include "background_service.h"
#include "build_info.h"
#include "demo_profile.h"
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
    // The program name and the command are cut off, so the service sees only its options.
    if (command == "admin_bgservice")
        return runBackgroundService(words.subspan(2));
    if (command == "demo-profile") {
        // Up to 100,000 proxies: enough for any benchmark, small enough to print.
        int count = 120;
        if (words.size() == 3) {
            try {
                count = std::stoi(words[2]);
            } catch (const std::exception&) {
                // Text that is no number, or one too large for int, becomes -1 and so fails the
                // same range check as a bad count.
                count = -1;
            }
        }
        if (words.size() > 3 || count < 1 || count > 100'000)
            return "usage: demo-profile [count from 1 to 100000]";
        printLine(demoProfile(count));
        return {};
    }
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
    // Reached also by "tunnel connect" without a file.
    return kTunnelUsage;
}

} // namespace standin
