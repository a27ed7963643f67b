/*
 * Guards the interface shared with other programs: service paths, message types, enum numbers and
 * JSON field names. It asks the descriptors built into the generated protobuf code, so no server
 * or channel is started. Each test walks a table of expected values and looks every entry up in
 * the generated descriptor pool, with the entry named in a scoped trace so that a failure tells
 * which one is wrong. Totals are compared for the methods and for the fields of the rule message,
 * so additions are noticed as well as changes.
 */
#include "admin_bg_service.grpc.pb.h"
#include "hello.grpc.pb.h"
#include "kcore.grpc.pb.h"
#include "route_rule.pb.h"

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using google::protobuf::DescriptorPool;

// One expected remote call. Type names are fully qualified, package first, because they are
// compared with the descriptors' full names.
struct MethodCase {
    std::string path; // "/package.Service/Method", as it travels on the wire
    std::string request;
    std::string response;
    // True when the server answers with a stream of messages instead of a single one.
    bool serverStreaming;
};

// The path is what a gRPC client sends to pick a method, so renaming a package, service or method
// cuts off programs built against the old name, even if the messages stay the same. A new method
// needs a row here, or the count check in the test below fails.
const std::vector<MethodCase> kMethods = {
    {"/kcore.Core/Start", "kcore.StartRequest", "kcore.CoreInfoResponse", false},
    {"/kcore.Core/Stop", "kcommon.Empty", "kcore.CoreInfoResponse", false},
    {"/kcore.Core/HotReload", "kcore.StartRequest", "kcore.CoreInfoResponse", false},
    {"/kcore.Core/ChangeKorvaneSettings", "kcore.ChangeKorvaneSettingsRequest", "kcore.CoreInfoResponse", false},
    {"/kcore.Core/CoreInfoListener", "kcommon.Empty", "kcore.CoreInfoResponse", true},
    {"/kcore.Core/LogListener", "kcore.LogRequest", "kcore.LogMessage", true},
    {"/kcore.Core/OutboundsInfo", "kcommon.Empty", "kcore.OutboundGroupList", true},
    {"/kcore.Core/MainOutboundsInfo", "kcommon.Empty", "kcore.OutboundGroupList", true},
    {"/kcore.Core/GetSystemInfoStream", "kcommon.Empty", "kcore.SystemInfo", true},
    {"/kcore.Core/GetSystemInfo", "kcommon.Empty", "kcore.SystemInfo", false},
    {"/kcore.Core/SelectOutbound", "kcore.SelectOutboundRequest", "kcommon.Response", false},
    {"/kcore.Core/UrlTest", "kcore.UrlTestRequest", "kcommon.Response", false},
    {"/kcore.Core/UploadTest", "kcore.SpeedTestRequest", "kcommon.Response", false},
    {"/kcore.Core/DownloadTest", "kcore.SpeedTestRequest", "kcommon.Response", false},
    {"/kcore.Core/ClearSpeedTests", "kcommon.Empty", "kcommon.Response", false},
    {"/kcore.Core/StartDeepSearch", "kcore.DeepSearchRequest", "kcommon.Response", false},
    {"/kcore.Core/Parse", "kcore.ParseRequest", "kcore.ParseResponse", false},
    {"/kcore.Core/GetLANIP", "kcommon.Empty", "kcore.LANIPResponse", false},
    {"/kcore.Core/FetchUrl", "kcore.FetchUrlRequest", "kcore.FetchUrlResponse", false},
    {"/kcore.Core/ListCrashReports", "kcommon.Empty", "kcore.CrashReportList", false},
    {"/kcore.Core/ExportDiagnostics", "kcore.ExportDiagnosticsRequest", "kcore.ExportDiagnosticsResponse", false},
    {"/adminbgservice.KorvaneAdminBG/Stop", "kcommon.Empty", "adminbgservice.AdminBgResponse", false},
    {"/adminbgservice.KorvaneAdminBG/Status", "kcommon.Empty", "adminbgservice.AdminBgResponse", false},
    {"/adminbgservice.KorvaneAdminBG/Reload", "adminbgservice.AdminBgStartRequest", "adminbgservice.AdminBgResponse",
     false},
    {"/hello.Hello/SayHello", "hello.HelloRequest", "hello.HelloResponse", false},
};

TEST(ServiceContract, everyMethodHasItsPathTypesAndKind) {
    // Reached through their files' messages: a lookup by name alone would miss files the linker left out.
    const std::vector<const google::protobuf::ServiceDescriptor*> services = {
        kcore::StartRequest::descriptor()->file()->FindServiceByName("Core"),
        adminbgservice::AdminBgResponse::descriptor()->file()->FindServiceByName("KorvaneAdminBG"),
        hello::HelloRequest::descriptor()->file()->FindServiceByName("Hello")};
    int methodCount = 0;
    for (const auto* service : services) {
        // Stops before the null pointer is used below, in case a service was renamed or moved to
        // another proto file.
        ASSERT_NE(service, nullptr);
        methodCount += service->method_count();
    }
    const auto* pool = DescriptorPool::generated_pool();
    // The table holds 25 rows: 21 for the core service, three for the admin service and one for
    // the hello service. The loop below finds methods that were renamed or removed, but only this
    // total reveals one that was added without a row.
    EXPECT_EQ(methodCount, static_cast<int>(kMethods.size())) << "a method was added or lost";

    for (const auto& expected : kMethods) {
        SCOPED_TRACE(expected.path);
        // Splits at the last slash, because descriptors join service and method with a dot. For
        // "/kcore.Core/Start" the slash is at index 11, so the ten characters from index 1 give
        // "kcore.Core" and the rest after the slash gives "Start".
        const auto slash = expected.path.rfind('/');
        const std::string fullName =
            expected.path.substr(1, slash - 1) + "." + expected.path.substr(slash + 1); // kcore.Core.Start
        const auto* method = pool->FindMethodByName(fullName);
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(method->input_type()->full_name(), expected.request);
        EXPECT_EQ(method->output_type()->full_name(), expected.response);
        EXPECT_EQ(method->server_streaming(), expected.serverStreaming);
        // No call in the table takes a stream from the client, so this needs no column of its own.
        EXPECT_FALSE(method->client_streaming());
    }
}

// An enum and its value names, where the position in the list is the expected number.
struct EnumCase {
    std::string name;
    std::vector<std::string> valuesFromZero;
};

// Only the number of an enum value travels in binary messages. Inserting or reordering values
// would therefore make older and newer programs read the same byte as different states, without
// any parse error. New values belong at the end of their list.
TEST(ServiceContract, enumerationsNumberTheirValuesInOrderFromZero) {
    const std::vector<EnumCase> enums = {
        {"kcore.CoreStates",
         {"STOPPED", "STARTING", "STARTED", "STOPPING", "HOT_RELOADING", "WAITING", "NO_AVAILABLE_PROXIES"}},
        {"kcore.MessageType",
         {"EMPTY", "EMPTY_CONFIGURATION", "START_COMMAND_SERVER", "CREATE_SERVICE", "START_SERVICE", "UNEXPECTED_ERROR",
          "ALREADY_STARTED", "ALREADY_STOPPED", "INSTANCE_NOT_FOUND", "INSTANCE_NOT_STOPPED", "INSTANCE_NOT_STARTED",
          "ERROR_BUILDING_CONFIG", "ERROR_PARSING_CONFIG", "ERROR_READING_CONFIG", "ERROR_EXTENSION",
          "HOT_RELOAD_FAILED"}},
        {"kcore.LogLevel", {"TRACE", "DEBUG", "INFO", "WARNING", "ERROR", "FATAL"}},
        {"kcore.LogType", {"CORE", "SERVICE", "CONFIG"}},
        {"kcore.Status", {"READY", "CONNECTING", "RECONNECTING", "SEARCHING", "FAILED", "REGISTERING"}},
        {"kcore.FetchUrlError",
         {"FETCH_URL_ERROR_NONE", "FETCH_URL_ERROR_TIMEOUT", "FETCH_URL_ERROR_DNS", "FETCH_URL_ERROR_REFUSED",
          "FETCH_URL_ERROR_RESET", "FETCH_URL_ERROR_UNREACHABLE", "FETCH_URL_ERROR_TLS", "FETCH_URL_ERROR_CERTIFICATE",
          "FETCH_URL_ERROR_OTHER", "FETCH_URL_ERROR_TOO_LARGE"}},
        {"kcore.SetupMode",
         {"OLD", "GRPC_NORMAL", "GRPC_BACKGROUND", "GRPC_NORMAL_INSECURE", "GRPC_BACKGROUND_INSECURE"}},
        {"kcommon.ResponseCode", {"OK", "FAILED", "AUTH_NEED"}},
        {"config.Outbound", {"proxy", "direct", "direct_with_fragment", "block"}},
        {"config.Network", {"all", "tcp", "udp"}},
        {"config.Protocol", {"tls", "http", "quic", "stun", "dns", "bittorrent"}},
    };
    for (const auto& expected : enums) {
        SCOPED_TRACE(expected.name);
        const auto* descriptor = DescriptorPool::generated_pool()->FindEnumTypeByName(expected.name);
        ASSERT_NE(descriptor, nullptr);
        // Must hold before the loop, which uses each number as an index into the expected names as
        // well.
        ASSERT_EQ(descriptor->value_count(), static_cast<int>(expected.valuesFromZero.size()));
        // Looks up by number and not by declaration order. For config.Outbound, number 3 must be
        // "block", the fourth name in its list.
        for (int number = 0; number < descriptor->value_count(); ++number)
            EXPECT_EQ(descriptor->FindValueByNumber(number)->name(), expected.valuesFromZero[number]);
    }
}

// One field, found by its number, with the name in the proto file and the name used in JSON.
struct JsonNameCase {
    std::string message;
    int number;
    std::string protoName;
    std::string jsonName;
};

// The irregular names: a capitalised proto name, snake-case JSON names, and every field of Rule, whose proto3 JSON
// names are part of the option set the core reads.
TEST(ServiceContract, fieldsCarryTheirJsonNames) {
    // By default protobuf derives the JSON name by dropping underscores and capitalising the next
    // letter: keep_top_picking gives keepTopPicking, and Is_expand keeps its capital as IsExpand.
    // Names such as country_code, or rule_set for the field rule_sets, differ from that default
    // and exist only through an explicit json_name in the proto file. Losing that option leaves
    // the binary encoding unchanged, so binary tests would not notice.
    const std::vector<JsonNameCase> fields = {
        {"kcore.OutboundGroup", 5, "Is_expand", "IsExpand"},
        {"kcore.OutboundGroup", 7, "keep_top_picking", "keepTopPicking"},
        {"kcore.OutboundGroupList", 2, "chain_hop", "chainHop"},
        {"kcore.CoreInfoResponse", 1, "core_state", "coreState"},
        {"kcore.CoreInfoResponse", 2, "message_type", "messageType"},
        {"kcore.ChangeKorvaneSettingsRequest", 1, "korvane_settings_json", "korvaneSettingsJson"},
        {"kcore.OutboundInfo", 5, "ipinfo", "ipinfo"},
        {"kcore.OutboundInfo", 14, "group_selected_tag_display", "groupSelectedTagDisplay"},
        {"kcore.IpInfo", 2, "country_code", "country_code"},
        {"kcore.IpInfo", 9, "postal_code", "postal_code"},
        {"kcore.IpInfo", 10, "from_cache", "from_cache"},
        {"kcore.ExportDiagnosticsRequest", 3, "inline", "inline"},
        {"adminbgservice.AdminBgStartRequest", 13, "owner_pid", "ownerPid"},
        {"adminbgservice.AdminBgResponse", 3, "system_proxy_socks", "systemProxySocks"},
        {"config.Rule", 1, "list_order", "list_order"},
        {"config.Rule", 2, "enabled", "enabled"},
        {"config.Rule", 3, "name", "name"},
        {"config.Rule", 4, "outbound", "outbound"},
        {"config.Rule", 5, "rule_sets", "rule_set"},
        {"config.Rule", 6, "package_names", "package_name"},
        {"config.Rule", 7, "process_names", "process_name"},
        {"config.Rule", 8, "process_paths", "process_path"},
        {"config.Rule", 9, "network", "network"},
        {"config.Rule", 10, "port_ranges", "port_range"},
        {"config.Rule", 11, "source_port_ranges", "source_port_range"},
        {"config.Rule", 12, "protocols", "protocol"},
        {"config.Rule", 13, "ip_cidrs", "ip_cidr"},
        {"config.Rule", 14, "source_ip_cidrs", "source_ip_cidr"},
        {"config.Rule", 15, "domains", "domain"},
        {"config.Rule", 16, "domain_suffixes", "domain_suffix"},
        {"config.Rule", 17, "domain_keywords", "domain_keyword"},
        {"config.Rule", 18, "domain_regexes", "domain_regex"},
    };
    for (const auto& expected : fields) {
        SCOPED_TRACE(expected.message + " " + std::to_string(expected.number));
        const auto* message = DescriptorPool::generated_pool()->FindMessageTypeByName(expected.message);
        ASSERT_NE(message, nullptr);
        // Going by number means that a renamed field is still found and fails on its name, while a
        // renumbered one is either missing here or shows another field's name.
        const auto* field = message->FindFieldByNumber(expected.number);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->name(), expected.protoName);
        EXPECT_EQ(field->json_name(), expected.jsonName);
    }
    // The table lists fields 1 to 18 of the rule. A further field fails here until it gets a row
    // and its JSON name has been considered.
    EXPECT_EQ(config::Rule::descriptor()->field_count(), 18);
}

} // namespace
