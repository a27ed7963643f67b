/*
 * Parses the companion's arguments and then runs the engine behind a mutual-TLS endpoint until its
 * lifetime ends. Start-up goes through the faults that act before readiness, then the server
 * identity, the engine with its services, and the endpoint; only then is the readiness line
 * printed. From there waitForEnd() drives everything, handing input lines to a callback that can
 * add client certificates. The registry is shared between that callback and the endpoint, so an
 * added certificate counts without a restart.
 */
#include "companion.h"

#include "base64.h"
#include "build_info.h"
#include "client_cert_registry.h"
#include "core_engine.h"
#include "core_service.h"
#include "crash_output.h"
#include "file_io.h"
#include "grpc_endpoint.h"
#include "hello_service.h"
#include "process_lifetime.h"
#include "tls_identity.h"

#include <charconv>
#include <cstdio>

namespace standin {

namespace {

using namespace std::chrono_literals;

// The whole text must be a number in range: "12" passes, while "12x" and an empty text give
// nothing.
template <typename Number> std::optional<Number> number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? std::optional(value) : std::nullopt;
}

// The in-use fault spans restarts: the count of refused starts lives in the working folder.
bool takeInUseStart(const std::filesystem::path& counterFile, int limit) {
    // A missing or unreadable count is taken as 0. With a limit of 2, the first two starts are
    // refused and write 1 and 2; the third finds 2 and goes on.
    const auto text = readFile(counterFile);
    const int used = text ? number<int>(*text).value_or(0) : 0;
    if (used >= limit)
        return false;
    (void)writeFileAtomic(counterFile, std::to_string(used + 1), 0644);
    return true;
}

// Reports the reason as a line on standard output and returns the exit status that runCompanion()
// passes on.
int refuse(std::string_view reason) {
    printLine(std::string(kErrorLine) + std::string(reason));
    return 1;
}

} // namespace

std::expected<CompanionOptions, std::string> parseCompanionArguments(std::span<const std::string> args,
                                                                     std::string_view faultsFromEnvironment) {
    CompanionOptions options;
    // Faults from the environment go in first, and each --fault is then applied to the same plan.
    if (auto applied = options.faults.apply(faultsFromEnvironment); !applied)
        return std::unexpected(std::string(kFaultsVariable) + ": " + applied.error());
    // Kept apart from options.listen, whose value alone does not say whether the option was given.
    bool listenGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& name = args[i];
        // The two switches are handled before the check for a value, so either may be the last
        // argument.
        if (name == "--debug") {
            options.debug = true;
            continue;
        }
        if (name == "--port-fallback") {
            options.portFallback = true;
            continue;
        }
        if (i + 1 >= args.size())
            return std::unexpected("missing value after " + name);
        // Steps over the value here; the loop's own increment then moves to the next name. When an
        // option with a plain value is repeated, the last one wins.
        const auto& value = args[++i];
        if (name == "--base-dir") {
            options.baseDir = value;
        } else if (name == "--working-dir") {
            options.workingDir = value;
        } else if (name == "--temp-dir") {
            options.tempDir = value;
        } else if (name == "--listen") {
            auto address = ListenAddress::parse(value);
            if (!address)
                return std::unexpected(address.error());
            options.listen = *address;
            listenGiven = true;
        } else if (name == "--mode") {
            const auto mode = number<int>(value);
            if (!mode)
                return std::unexpected("--mode needs a number, got \"" + value + "\"");
            options.mode = *mode;
        } else if (name == "--owner-pid") {
            const auto pid = number<pid_t>(value);
            if (!pid)
                return std::unexpected("--owner-pid needs a process id, got \"" + value + "\"");
            options.ownerPid = *pid;
        } else if (name == "--fault") {
            if (auto applied = options.faults.apply(value); !applied)
                return std::unexpected(applied.error());
        } else {
            return std::unexpected("unknown argument " + name);
        }
    }
    if (options.baseDir.empty() || options.workingDir.empty() || options.tempDir.empty() || !listenGiven)
        return std::unexpected(std::string("--base-dir, --working-dir, --temp-dir and --listen are required"));
    return options;
}

int runCompanion(const CompanionOptions& options, const std::string& secret) {
    const auto& faults = options.faults;
    const auto dataDir = options.workingDir / "data";
    const auto crashFile = crashFilePath(options.workingDir, options.mode);
    Lifetime lifetime;
    lifetime.watchStdin = !faults.ignoreStdin;
    lifetime.ownerPid = options.ownerPid;
    if (faults.slowReady > 0ms) { // a slow core still ends when told to while it waits
        lifetime.alarmAt = std::chrono::steady_clock::now() + faults.slowReady;
        // An end for another reason than the alarm is a normal end, and no identity, engine or
        // endpoint exists yet to be closed.
        if (waitForEnd(lifetime) != EndReason::Alarm)
            return 0;
        // Left set, the expired alarm would end the later wait at once and be taken for the crash
        // fault.
        lifetime.alarmAt.reset();
    }
    if (faults.panicBeforeReady)
        panicAndExit(crashFile, "stand-in fault: crashed before it was ready");
    // Checked after the early crash, so a start that crashes there does not use up one of the
    // counted refusals.
    if (faults.inUseStarts > 0 && takeInUseStart(dataDir / "standin-in-use.count", faults.inUseStarts))
        return refuse("listen tcp " + options.listen.toString() + ": bind: address already in use");

    auto identity = loadOrCreateServerIdentity(dataDir, secret, faults.newCertificate);
    if (!identity)
        return refuse("cannot make the server certificate: " + identity.error());
    // Held by shared_ptr because the endpoint's TLS settings and the input callback below both use
    // it.
    auto clients = std::make_shared<ClientCertRegistry>(options.baseDir / "grpc" / "client.crt");
    CoreEngine engine({faults.notStoppedReplies, faults.alertAfterStarting, faults.startDelay}, options.debug,
                      dataDir / SelectionCache::kFileName);
    const SecretGate noSecret; // mutual TLS admits the caller
    // An answer limit of zero or less means the usual kMaxParseAnswerBytes.
    CoreService core(engine, noSecret,
                     {options.workingDir, options.tempDir, faults.streamLimit, faults.statusRate,
                      faults.answerLimit > 0 ? static_cast<std::size_t>(faults.answerLimit) : kMaxParseAnswerBytes});
    HelloService hello(noSecret);
    // A copy, so that options.listen keeps the requested port for the comparison in the readiness
    // line.
    auto listen = options.listen;
    auto endpoint = GrpcEndpoint::start(listen, MutualTls{*identity, clients}, {&core, &hello});
    // The second try is made only when the address is in use; other errors are reported as they
    // are. Port 0 is left out because it already asks for a free port.
    if (!endpoint && options.portFallback && listen.port != 0 && addressInUse(listen)) {
        // Another user or program holds the port: serve on a free one and say which in the readiness line.
        std::fprintf(stderr, "korvane-core stand-in: %s is taken, listening on a free port\n",
                     listen.toString().c_str());
        listen.port = 0;
        endpoint = GrpcEndpoint::start(listen, MutualTls{*identity, clients}, {&core, &hello});
    }
    if (!endpoint)
        return refuse(endpoint.error());
    listen.port = (*endpoint)->port();

    std::fprintf(stderr, "korvane-core stand-in %s serving on %s\n", kBuildId, listen.toString().c_str());
    // Printed after the endpoint has started, so a reader can connect as soon as it sees the line.
    // Base64 keeps the line breaks of the PEM text out of it. If port 9000 was asked for and 50123
    // is served, the ports differ and the line says so.
    printLine(readyLine(base64Encode(identity->certificatePem), listen.port != options.listen.port, listen.port));
    engine.log(kcore::INFO, "korvane-core stand-in " + std::string(kBuildId) + " ready");

    // The time to the crash counts from readiness, not from the start of the process.
    if (faults.crashAfterReady > 0ms)
        lifetime.alarmAt = std::chrono::steady_clock::now() + faults.crashAfterReady;
    // The callback refers to locals of this function, which is sound because waitForEnd() is
    // called from here too. Lines without the command's prefix get no answer.
    lifetime.onLine = [&](std::string_view line) {
        if (!line.starts_with(kAddClientCertCommand))
            return;
        // Broken Base64 and a text without a certificate get the same refusal, so each command is
        // answered by exactly one line.
        const auto pem = base64Decode(line.substr(kAddClientCertCommand.size()));
        if (pem && clients->add(*pem))
            printLine(kClientCertAdded);
        else
            printLine(std::string(kClientCertRefused) + "not a PEM certificate");
    };
    // The slow-start alarm was cleared above, so an alarm here can only be the crash fault.
    if (waitForEnd(lifetime) == EndReason::Alarm)
        panicAndExit(crashFile, "stand-in fault: crashed while serving");
    // Calls that follow the engine's events can end once it closes, before the endpoint is given
    // its second to shut down.
    engine.close();
    (*endpoint)->shutdown(1s);
    return 0;
}

} // namespace standin
