/*
 * Asks the background VPN service over gRPC to connect or disconnect. Both commands go through
 * connectService(), which finds the service, reads its control secret and checks who holds the
 * port before it hands out a client; ServiceClient::prepare() then adds the secret and a deadline
 * to the call. tunnelConnect() reads and checks its request file before any of this. An empty
 * return value means that there is nothing to report, other text is the reason for a failure.
 */
#include "tunnel_commands.h"

#include "base64.h"
#include "file_io.h"
#include "json_text.h"
#include "secret_gate.h"
#include "service_location.h"

#include <admin_bg_service.grpc.pb.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include "tunnel_service/loopback_port.h"
#include <unistd.h>

namespace standin {

namespace {

using namespace std::chrono_literals;

constexpr auto kConnectDeadline = 40s; // inside the host's 45 s limit for connect
constexpr auto kDisconnectDeadline = 4s;

struct ServiceClient {
    std::unique_ptr<adminbgservice::KorvaneAdminBG::Stub> stub;
    std::string secret;

    // A ClientContext serves one call only, so each command makes its own and passes it here
    // first. The deadline is a point in time and starts to run at once.
    void prepare(grpc::ClientContext& context, std::chrono::seconds deadline) const {
        context.AddMetadata(std::string(kSecretHeader), secret);
        context.set_deadline(std::chrono::system_clock::now() + deadline);
    }
};

// The secret goes only to a listener that belongs to the owner of the service's data folder (root for an installed
// service): while the service is down, any local user could bind its port and collect the secret.
std::optional<std::string> untrustedListener(const ServiceLocation& location) {
    struct stat folder {};
    // The folder's owner is the yardstick for the listener below, so without it nothing can be
    // compared.
    if (::stat(location.dataDir.c_str(), &folder) != 0)
        return "cannot inspect the VPN service's data folder";
    if (folder.st_uid != 0 && folder.st_uid != ::getuid())
        return std::string("the VPN service's data folder belongs to another user");
    const std::string& host = location.listen.host;
    // For these hosts only a foreign listener is refused; another answer lets the connection go
    // ahead.
    if ((host == "127.0.0.1" || host == "localhost") &&
        host::loopbackPortListener(location.listen.port, folder.st_uid) == host::PortListener::foreign)
        return std::string("the VPN service's port is held by a program of another user; the control secret was not sent");
    return std::nullopt;
}

std::expected<ServiceClient, std::string> connectService() {
    const auto location = ServiceLocation::fromEnvironment();
    if (!location)
        return std::unexpected(location.error());
    auto secret = readControlSecret(location->secretFile());
    if (!secret)
        return std::unexpected("the VPN service is not installed: " + secret.error());
    // Must come before the client is handed out, since the first call already carries the secret.
    if (auto refused = untrustedListener(*location))
        return std::unexpected(*refused);
    // CreateChannel() does not connect yet, so a service that is down shows only at the first
    // call, as UNAVAILABLE.
    auto channel = grpc::CreateChannel(location->listen.toString(), grpc::InsecureChannelCredentials());
    return ServiceClient{adminbgservice::KorvaneAdminBG::NewStub(channel), std::move(*secret)};
}

std::expected<adminbgservice::AdminBgStartRequest, std::string> readRequest(const std::filesystem::path& file) {
    const auto text = readFile(file);
    if (!text)
        return std::unexpected("cannot read the tunnel request: " + text.error());
    // Text that is not JSON becomes null here and fails the object test.
    const auto json = readJson(*text).value_or(nlohmann::ordered_json());
    if (!json.is_object())
        return std::unexpected(std::string("the tunnel request is not a JSON object"));
    adminbgservice::AdminBgStartRequest request;
    // A JSON default lets value() return a member of whatever type, so a wrong one is reported
    // below. The typed defaults after it stand in for absent members, and value() throws when a
    // member cannot be converted.
    const auto content = json.value("configContent", nlohmann::ordered_json());
    if (!content.is_string() || content.get<std::string>().empty())
        return std::unexpected(std::string("the tunnel request has no configuration"));
    request.set_config_content(content.get<std::string>());
    request.set_config_name(json.value("configName", std::string("Korvane")));
    request.set_settings_json(json.value("settingsJSON", std::string()));
    request.set_disable_memory_limit(json.value("disableMemoryLimit", false));
    request.set_owner_pid(json.value("ownerPid", 0));
    // Resources are optional; a member that is not an object is passed over, but one bad entry
    // fails the whole request.
    if (const auto resources = json.find("resources"); resources != json.end() && resources->is_object())
        for (const auto& [name, encoded] : resources->items()) {
            const auto bytes = encoded.is_string() ? base64Decode(encoded.get<std::string>()) : std::nullopt;
            if (!bytes)
                return std::unexpected("the resource \"" + name + "\" is not Base64");
            (*request.mutable_resources())[name] = *bytes;
        }
    return request;
}

} // namespace

std::string tunnelConnect(const std::filesystem::path& requestFile) {
    // Declared outside the try block because it is used after it.
    std::expected<adminbgservice::AdminBgStartRequest, std::string> request;
    try { // a request with fields of the wrong JSON type throws from value()
        request = readRequest(requestFile);
    } catch (const nlohmann::json::exception&) {
        return "the tunnel request has fields of the wrong type";
    }
    if (!request)
        return request.error();
    const auto service = connectService();
    if (!service)
        return service.error();
    grpc::ClientContext context;
    service->prepare(context, kConnectDeadline);
    adminbgservice::AdminBgResponse response;
    const auto status = service->stub->Reload(&context, *request, &response);
    // Tested first, so that a stopped service gets a plain message instead of gRPC's own text.
    if (status.error_code() == grpc::StatusCode::UNAVAILABLE)
        return "the VPN service is not running";
    if (!status.ok())
        return "the VPN service did not connect: " + status.error_message();
    return {};
}

std::string tunnelDisconnect() {
    const auto service = connectService();
    if (!service)
        return {}; // not installed: nothing runs
    grpc::ClientContext context;
    service->prepare(context, kDisconnectDeadline);
    adminbgservice::AdminBgResponse response;
    const auto status = service->stub->Stop(&context, kcommon::Empty(), &response);
    // A service that cannot be reached counts as disconnected.
    if (!status.ok() && status.error_code() != grpc::StatusCode::UNAVAILABLE)
        return "the VPN service did not disconnect: " + status.error_message();
    return {};
}

} // namespace standin
