/*
 * Runs the engine as a long-lived service behind a plaintext gRPC endpoint guarded by a shared
 * secret. Settings are gathered first, from the environment and then the arguments; next the
 * secret and the build id are put in their files, and only then are the engine, its services and
 * the endpoint made. Both services work on the same engine and gate, so a restart through one
 * shows in the other. After that the function blocks until the process is told to end.
 */
#include "background_service.h"

#include "admin_bg_service.h"
#include "base64.h"
#include "build_info.h"
#include "companion.h"
#include "core_engine.h"
#include "core_service.h"
#include "file_io.h"
#include "grpc_endpoint.h"
#include "process_lifetime.h"
#include "service_location.h"

#include <cstdio>
#include <cstdlib>
#include <openssl/rand.h>

namespace standin {

namespace {

using namespace std::chrono_literals;

std::expected<std::string, std::string> controlSecret(const ServiceLocation& location) {
    const auto stored = readControlSecret(location.secretFile());
    std::string secret;
    // A variable that is set but empty counts as not given, so the stored secret or a new one is
    // used.
    if (const char* given = std::getenv("KORVANE_CORE_SECRET"); given && *given) {
        secret = given;
    } else if (stored) {
        return stored;
    } else {
        // 32 random bytes become a secret of 44 Base64 characters.
        unsigned char bytes[32];
        if (RAND_bytes(bytes, sizeof bytes) != 1)
            return std::unexpected(std::string("no secure random source"));
        secret = base64Encode(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
    }
    // The tunnel commands accept no shorter secret from the file: a service using one could never be reached.
    if (secret.size() < kMinimumSecretLength)
        return std::unexpected("KORVANE_CORE_SECRET is shorter than " + std::to_string(kMinimumSecretLength) +
                               " characters");
    // The tunnel commands read the secret from the file, so it must hold what the service checks.
    if (!stored || *stored != secret)
        if (auto written = writeFileAtomic(location.secretFile(), secret + "\n", 0600); !written)
            return std::unexpected(written.error());
    return secret;
}

} // namespace

std::string runBackgroundService(std::span<const std::string> args) {
    prepareProcessSignals(); // before the server starts its threads
    auto location = ServiceLocation::fromEnvironment();
    if (!location)
        return location.error();
    FaultPlan faults;
    // The environment's faults go in before the arguments are read, so a later --fault is applied
    // on top of the same plan.
    if (const char* list = std::getenv(kFaultsVariable.data()); list)
        if (auto applied = faults.apply(list); !applied)
            return std::string(kFaultsVariable) + ": " + applied.error();
    // Names and values come in pairs, hence the step of two. A last name without a value is
    // reported as such before the name itself is checked.
    for (std::size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return "missing value after " + args[i];
        if (args[i] == "--listen") {
            auto address = ListenAddress::parse(args[i + 1]);
            if (!address)
                return address.error();
            location->listen = *address;
        } else if (args[i] == "--data-dir") {
            location->dataDir = args[i + 1];
        } else if (args[i] == "--fault") {
            if (auto applied = faults.apply(args[i + 1]); !applied)
                return applied.error();
        } else {
            return "unknown argument " + args[i];
        }
    }
    // The secret and build-id files are found through the location, so this must wait until the
    // loop above has finished changing it.
    const auto secret = controlSecret(*location);
    if (!secret)
        return "cannot set up the control secret: " + secret.error();
    if (auto written = writeFileAtomic(location->buildIdFile(), std::string(kBuildId) + "\n", 0644); !written)
        return written.error();

    // Declared before the gate, the services and the endpoint, the engine is destroyed after them,
    // so their references to it stay valid.
    CoreEngine engine({faults.notStoppedReplies, faults.alertAfterStarting, faults.startDelay}, false,
                      location->dataDir / SelectionCache::kFileName);
    const SecretGate gate(*secret);
    CoreService core(engine, gate, {location->dataDir, location->dataDir, faults.streamLimit});
    AdminBgService admin(engine, gate);
    auto endpoint = GrpcEndpoint::start(location->listen, std::nullopt, {&core, &admin});
    if (!endpoint)
        return endpoint.error();
    // The real port is read back from the endpoint into a copy. location->listen keeps the
    // requested port, whose 0 tells the readiness line that the port was not fixed by the caller.
    auto serving = location->listen;
    serving.port = (*endpoint)->port();
    std::fprintf(stderr, "korvane-core stand-in %s background service on %s\n", kBuildId, serving.toString().c_str());
    printLine(readyLine({}, location->listen.port == 0, serving.port)); // no certificate: this endpoint is plaintext

    Lifetime lifetime;
    lifetime.watchStdin = false; // a system service has no standard input to close
    waitForEnd(lifetime);
    // The engine closes before the endpoint shuts down, because Reload leaves its wait when the
    // event log is closed.
    engine.close();
    (*endpoint)->shutdown(1s);
    return {};
}

} // namespace standin
