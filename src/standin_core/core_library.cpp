// libkorvane-core.so: the stand-in core's C entry points. The core itself runs as a korvane-core child of the
// calling process (next to this library), so the library carries no gRPC or protobuf of its own and can share a
// process with code that does. The child ends when this process does: its standard input closes.
#include "base64.h"
#include "child_process.h"
#include "companion_protocol.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// C linkage keeps the plain names that dlsym() callers look up, and default visibility exports
// them even when the library is built with hidden symbols.
#define KORVANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The timeout text at the end of startCompanion() spells out these 60 s and has to change along
// with the value.
constexpr auto kReadyWait = 60s;
constexpr auto kAnswerWait = 5s;

// Uses malloc because freeString() returns the copy with free(). The terminator is added by hand,
// as a string_view need not have one.
char* copyOut(std::string_view text) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) {
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
    }
    return copy;
}

// Turns a null argument into empty text, since a std::string must not be built from a null
// pointer.
std::string text(const char* value) {
    return value ? value : "";
}

// korvane-core in the folder of this library.
std::filesystem::path companionPath() {
    // Looking up the address of a function in this library yields the library's own file, not the
    // host program's. An empty path reports failure, and both callers check for it.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&companionPath), &info) == 0 || !info.dli_fname)
        return {};
    return std::filesystem::absolute(info.dli_fname).parent_path() / "korvane-core";
}

struct LibraryCore {
    std::mutex mutex;
    std::optional<standin::ChildProcess> child;
    std::string certificatePem;

    // A deadline of now turns the wait into a poll: no status yet means the child still runs.
    // Callers hold the mutex.
    bool running() { return child && !child->waitUntil(Clock::now()).has_value(); }
};

// Deliberately never destroyed: the core lives as long as the process.
LibraryCore& library() {
    static auto* core = new LibraryCore;
    return *core;
}

// Returns empty text on success, else the reason. The core is filled in only after the readiness
// line, so a failed start leaves no child behind in it.
std::string startCompanion(LibraryCore& core, std::vector<std::string> arguments, const std::string& secret) {
    const auto program = companionPath();
    if (program.empty() || ::access(program.c_str(), X_OK) != 0)
        return "korvane-core was not found next to the core library (" + program.string() + ")";
    // The program's path goes first because it becomes the child's argv[0].
    arguments.insert(arguments.begin(), program.string());
    auto child =
        standin::ChildProcess::spawn({program.string(), std::move(arguments),
                                      standin::environmentWith({{"KORVANE_CORE_SECRET", secret}}), true, true});
    if (!child)
        return child.error();
    const auto deadline = Clock::now() + kReadyWait;
    // Lines with neither prefix are skipped. The loop ends without a result when the deadline
    // passes or no more lines can be read.
    while (const auto line = child->readLine(deadline)) {
        if (line->starts_with(standin::kReadyLine)) {
            const auto rest = std::string_view(*line).substr(standin::kReadyLine.size());
            // Base64 has no spaces, so the first one ends the certificate: "QUJD 4433" decodes
            // just "QUJD". Without a space, find() gives npos and the whole rest is taken.
            const auto pem = standin::base64Decode(rest.substr(0, rest.find(' '))); // a port word may follow
            if (!pem) {
                child->signal(SIGTERM);
                return "the core's readiness line carries no valid Base64";
            }
            // Certificate and child are stored together, so a running child has its certificate at
            // hand.
            core.certificatePem = *pem;
            core.child.emplace(std::move(*child));
            return {};
        }
        if (line->starts_with(standin::kErrorLine)) {
            child->waitUntil(Clock::now() + 1s);
            return line->substr(standin::kErrorLine.size());
        }
    }
    // Tells a core that ended early from one that is merely silent; the second is sent SIGTERM
    // below.
    if (const auto status = child->waitUntil(Clock::now() + 1s))
        return "the core " + standin::describeWaitStatus(*status) + " before it was ready";
    child->signal(SIGTERM);
    child->waitUntil(Clock::now() + 1s);
    return "the core was not ready within 60 s";
}

} // namespace

// Returns empty text on success, also when a core already runs, in which case the new arguments
// are ignored. The mutex is held during the whole start, so the other calls that use the core may
// wait for about a minute. The caller frees the result with freeString().
KORVANE_EXPORT char* setup(char* baseDir, char* workingDir, char* tempDir, int mode, char* listen, char* secret,
                           long long /*reserved*/, unsigned char debug) {
    auto& core = library();
    const std::lock_guard lock(core.mutex);
    if (core.running())
        return copyOut("");
    std::vector<std::string> arguments{"core",
                                       "--base-dir",
                                       text(baseDir),
                                       "--working-dir",
                                       text(workingDir),
                                       "--temp-dir",
                                       text(tempDir),
                                       "--listen",
                                       text(listen),
                                       "--mode",
                                       std::to_string(mode),
                                       "--owner-pid",
                                       std::to_string(::getpid())};
    if (debug)
        arguments.emplace_back("--debug");
    // Drops a child that has ended, and its certificate, so nothing stale remains if the new start
    // fails.
    core.child.reset();
    core.certificatePem.clear();
    return copyOut(startCompanion(core, std::move(arguments), text(secret)));
}

// Gives empty text, not null, when no core is running.
KORVANE_EXPORT char* GetServerPublicKey() {
    auto& core = library();
    const std::lock_guard lock(core.mutex);
    return copyOut(core.running() ? core.certificatePem : std::string());
}

KORVANE_EXPORT char* AddGrpcClientPublicKey(char* certificatePem) {
    auto& core = library();
    const std::lock_guard lock(core.mutex);
    if (!core.running())
        return copyOut("the core is not set up");
    // The protocol is read line by line, and a PEM text has line breaks of its own; Base64 packs
    // it into a single line.
    const std::string command =
        std::string(standin::kAddClientCertCommand) + standin::base64Encode(text(certificatePem)) + '\n';
    if (!core.child->writeAll(command))
        return copyOut("the core does not listen any more");
    const auto deadline = Clock::now() + kAnswerWait;
    // The mutex keeps other callers out until the answer arrives. Unrelated lines are skipped, and
    // a refusal is matched by prefix because its reason follows.
    while (const auto line = core.child->readLine(deadline)) {
        if (*line == standin::kClientCertAdded)
            return copyOut("");
        if (line->starts_with(standin::kClientCertRefused))
            return copyOut(line->substr(standin::kClientCertRefused.size()));
    }
    return copyOut("the core did not answer");
}

// Null is fine here, as free() ignores it, so a null result of parseCli() may be passed too.
KORVANE_EXPORT void freeString(char* text) {
    std::free(text);
}

// Runs korvane-core with the same words and waits for it, handing termination signals on to it so that a service
// stopped through this process stops too. Null when it succeeds, else the reason (the caller frees it).
KORVANE_EXPORT char* parseCli(int argc, char** argv) {
    const auto program = companionPath();
    if (program.empty() || ::access(program.c_str(), X_OK) != 0)
        return copyOut("korvane-core was not found next to the core library (" + program.string() + ")");
    std::vector<std::string> arguments{program.string()};
    // Starts at 1 because the companion's path has already taken the place of argv[0].
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(text(argv[i]));
    // Carries the child's result text back. Both ends are close-on-exec, and the write end is
    // handed to spawn explicitly.
    int result[2];
    if (::pipe2(result, O_CLOEXEC) != 0)
        return copyOut(std::string("cannot make a pipe: ") + std::strerror(errno));

    sigset_t forwarded;
    sigemptyset(&forwarded);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&forwarded, signal);
    // Blocked before the spawn, so that a signal arriving from now on stays pending for
    // sigtimedwait() instead of ending this process before the child hears of it.
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &forwarded, &previous);
    // This process closes its own copy of the write end right afterwards; while it stayed open,
    // the read below would not see the end of the pipe.
    auto child = standin::ChildProcess::spawn(
        {program.string(), arguments,
         standin::environmentWith({{std::string(standin::kResultDescriptorVariable), "3"}}), false, false, result[1]});
    ::close(result[1]);
    if (!child) {
        ::close(result[0]);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return copyOut(child.error());
    }
    std::string outcome;
    std::optional<int> status;
    bool resultOpen = true;
    int received = 0;
    // Both conditions are needed: the child may exit with text still in the pipe, or close the
    // pipe before it exits.
    while (!status || resultOpen) {
        if (resultOpen) {
            pollfd entry{result[0], POLLIN, 0};
            // This wait paces the loop, so a signal is noticed within about 200 ms.
            if (::poll(&entry, 1, 200) > 0) {
                char buffer[4096];
                const auto n = ::read(result[0], buffer, sizeof buffer);
                if (n > 0)
                    outcome.append(buffer, static_cast<std::size_t>(n));
                else if (n == 0 || errno != EINTR)
                    resultOpen = false;
            }
        }
        // A zero timeout only collects a signal that is already pending.
        const timespec noWait{0, 0};
        if (const int signal = ::sigtimedwait(&forwarded, nullptr, &noWait); signal > 0) {
            received = signal;
            child->signal(signal);
        }
        // With the pipe open, the poll above has already waited; once it is closed, the 200 ms
        // here keep the loop from spinning.
        if (!status)
            status = child->waitUntil(Clock::now() + (resultOpen ? 0ms : 200ms));
    }
    ::close(result[0]);
    // Comes before raise(), as a signal that is still blocked would stay pending instead of being
    // delivered.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (received != 0)
        ::raise(received); // the signal was meant for this process too; it only waited for the core to go first
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        return nullptr;
    // Covers a child that failed without writing a reason, for example one ended by a signal.
    if (outcome.empty())
        outcome = "korvane-core " + standin::describeWaitStatus(*status);
    return copyOut(outcome);
}
