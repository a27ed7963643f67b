// korvane-core: the stand-in proxy core's companion executable and command line.
#include "command_line.h"
#include "companion.h"
#include "companion_protocol.h"
#include "process_lifetime.h"

#include <QCoreApplication>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Delivers the outcome to the descriptor named in the environment, or to standard error when the
// variable is unset, unparsable or names one of descriptors 0 to 2. The descriptor is closed even
// when the outcome is empty, so success shows there as a close without a byte.
void report(const std::string& outcome) {
    if (const char* variable = std::getenv(standin::kResultDescriptorVariable.data())) {
        int fd = -1;
        const std::string_view text(variable);
        if (std::from_chars(text.data(), text.data() + text.size(), fd).ec == std::errc() && fd > STDERR_FILENO) {
            for (std::size_t written = 0; written < outcome.size();) {
                const auto n = ::write(fd, outcome.data() + written, outcome.size() - written);
                if (n <= 0)
                    break;
                // write may take only part of the text, so the loop goes on from the first byte
                // not yet written.
                written += static_cast<std::size_t>(n);
            }
            ::close(fd);
            return;
        }
    }
    if (!outcome.empty())
        std::fprintf(stderr, "%s\n", outcome.c_str());
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv, argv + argc);
    // admin_bgservice shares this setup but is then run by runCommandLine; only core goes to
    // runCompanion.
    const bool serves = words.size() >= 2 && (words[1] == "core" || words[1] == "admin_bgservice");
    if (serves) {
        standin::prepareProcessSignals(); // before any thread starts, Qt's included
        standin::raiseDescriptorLimit();
    }
    // FetchUrl runs Qt Network on a thread of its own, which needs the application object; the main thread never
    // runs its event loop.
    std::optional<QCoreApplication> application;
    // The application keeps a reference to argc and may remove Qt's own options from argv; words
    // was copied before that and still holds them.
    if (serves)
        application.emplace(argc, argv);
    if (words.size() >= 2 && words[1] == "core") {
        const char* faults = std::getenv(standin::kFaultsVariable.data());
        auto options = standin::parseCompanionArguments(std::span(words).subspan(2), faults ? faults : "");
        if (!options) {
            standin::printLine(std::string(standin::kErrorLine) + options.error());
            return 1;
        }
        const char* secret = std::getenv("KORVANE_CORE_SECRET");
        return standin::runCompanion(*options, secret ? secret : "");
    }
    const auto outcome = standin::runCommandLine(words);
    report(outcome);
    return outcome.empty() ? 0 : 1;
}
