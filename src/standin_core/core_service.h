/*
 * Declares the service that exposes a CoreEngine over gRPC, together with the settings that shape
 * its streams, file locations and parse answers. Unary calls fill one response and return;
 * streaming calls hold their thread in follow until the caller leaves, the core closes or
 * streamLimit is reached. The engine and the gate are borrowed and shared by all calls, while the
 * settings and the HTTP fetcher belong to the service.
 */
#pragma once

#include "config_parse.h"
#include "core_engine.h"
#include "http_fetcher.h"
#include "secret_gate.h"

#include <filesystem>
#include <kcore.grpc.pb.h>

namespace standin {

// Plain values, moved into the service at construction; altering the caller's copy later has no
// effect. The defaults switch both stream faults off.
struct CoreServiceSettings {
    std::filesystem::path workingDir; // crash files live in its "data" folder
    std::filesystem::path tempDir;    // default home of exported diagnostics
    int streamLimit = 0;              // the stream-limit fault: end every stream after N messages (0: never)
    int statusRate = 0;               // the status-rate fault: repeat the status N times a second (0: changes only)
    std::size_t parseAnswerLimit = kMaxParseAnswerBytes; // the answer-limit fault lowers it
};

// kcore.Core over the engine. FetchUrl needs a QCoreApplication in the process (see HttpFetcher). Streams poll for cancellation at least every 250 ms, so a closed call or a server
// shutdown frees its thread promptly.
class CoreService final : public kcore::Core::Service {
public:
    CoreService(CoreEngine& engine, const SecretGate& gate, CoreServiceSettings settings);

    grpc::Status Start(grpc::ServerContext*, const kcore::StartRequest*, kcore::CoreInfoResponse*) override;
    grpc::Status Stop(grpc::ServerContext*, const kcommon::Empty*, kcore::CoreInfoResponse*) override;
    grpc::Status HotReload(grpc::ServerContext*, const kcore::StartRequest*, kcore::CoreInfoResponse*) override;
    grpc::Status ChangeKorvaneSettings(grpc::ServerContext*, const kcore::ChangeKorvaneSettingsRequest*,
                                       kcore::CoreInfoResponse*) override;
    // Sends the present state first and changes after it, unless statusRate is positive; then the
    // current status is repeated at that rate.
    grpc::Status CoreInfoListener(grpc::ServerContext*, const kcommon::Empty*,
                                  grpc::ServerWriter<kcore::CoreInfoResponse>*) override;
    // Starts with up to 100 recent lines, then follows new ones. The requested level is a minimum,
    // and those 100 are counted before filtering, so fewer may arrive.
    grpc::Status LogListener(grpc::ServerContext*, const kcore::LogRequest*,
                             grpc::ServerWriter<kcore::LogMessage>*) override;
    grpc::Status OutboundsInfo(grpc::ServerContext*, const kcommon::Empty*,
                               grpc::ServerWriter<kcore::OutboundGroupList>*) override;
    grpc::Status MainOutboundsInfo(grpc::ServerContext*, const kcommon::Empty*,
                                   grpc::ServerWriter<kcore::OutboundGroupList>*) override;
    // Sends a reading at once and then one per second, independent of status changes.
    grpc::Status GetSystemInfoStream(grpc::ServerContext*, const kcommon::Empty*,
                                     grpc::ServerWriter<kcore::SystemInfo>*) override;
    grpc::Status GetSystemInfo(grpc::ServerContext*, const kcommon::Empty*, kcore::SystemInfo*) override;
    grpc::Status SelectOutbound(grpc::ServerContext*, const kcore::SelectOutboundRequest*, kcommon::Response*) override;
    grpc::Status UrlTest(grpc::ServerContext*, const kcore::UrlTestRequest*, kcommon::Response*) override;
    grpc::Status UploadTest(grpc::ServerContext*, const kcore::SpeedTestRequest*, kcommon::Response*) override;
    grpc::Status DownloadTest(grpc::ServerContext*, const kcore::SpeedTestRequest*, kcommon::Response*) override;
    grpc::Status ClearSpeedTests(grpc::ServerContext*, const kcommon::Empty*, kcommon::Response*) override;
    grpc::Status StartDeepSearch(grpc::ServerContext*, const kcore::DeepSearchRequest*, kcommon::Response*) override;
    // An oversized or refused document is told through response_code, not through the gRPC status.
    grpc::Status Parse(grpc::ServerContext*, const kcore::ParseRequest*, kcore::ParseResponse*) override;
    grpc::Status GetLANIP(grpc::ServerContext*, const kcommon::Empty*, kcore::LANIPResponse*) override;
    grpc::Status FetchUrl(grpc::ServerContext*, const kcore::FetchUrlRequest*, kcore::FetchUrlResponse*) override;
    grpc::Status ListCrashReports(grpc::ServerContext*, const kcommon::Empty*, kcore::CrashReportList*) override;
    // Sets either content or path in the response, depending on the request's inline flag.
    grpc::Status ExportDiagnostics(grpc::ServerContext*, const kcore::ExportDiagnosticsRequest*,
                                   kcore::ExportDiagnosticsResponse*) override;

private:
    // Defined in the .cpp file, so it can be instantiated only there; a use from another source
    // file would fail to link. `next` returns an optional vector of messages.
    template <typename Message, typename Next>
    grpc::Status follow(grpc::ServerContext* context, grpc::ServerWriter<Message>* writer, Next next);
    // Common part of OutboundsInfo (mainOnly false) and MainOutboundsInfo (mainOnly true).
    grpc::Status groupStream(grpc::ServerContext* context, grpc::ServerWriter<kcore::OutboundGroupList>* writer,
                             bool mainOnly);

    // Not owned: the engine and the gate must stay alive until the last handler has returned,
    // streams included.
    CoreEngine& engine_;
    const SecretGate& gate_;
    CoreServiceSettings settings_;
    // One instance serves all FetchUrl calls, including those that overlap.
    HttpFetcher fetcher_;
};

} // namespace standin
