/*
 * Implements the gRPC handlers as a thin layer over the engine: each call is put to gate_ first,
 * then its request fields go to engine_ or a local helper and the answer is stored in the
 * response. Engine refusals travel inside that response while the gRPC status stays OK. The
 * streaming handlers differ only in the callable they give to follow, which owns admission,
 * cancellation, writing and the stream limit. Each stream keeps its cursor or clock in handler
 * locals, so parallel listeners advance independently over the engine's shared event logs. No lock
 * is taken here, although gRPC may run handlers on several threads at once.
 */
#include "core_service.h"

#include "build_info.h"
#include "config_parse.h"
#include "crash_output.h"
#include "diagnostics_archive.h"
#include "file_io.h"
#include "free_profiles_sample.h"
#include "utf8_text.h"

#include "core/utils/memory_release.h"

#include <arpa/inet.h>
#include <ctime>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

namespace standin {

namespace {

using namespace std::chrono_literals;

// Upper bound for one wait inside a stream. The cancellation test in follow runs between waits, so
// raising this also raises the time a closed call keeps its thread.
constexpr auto kPoll = 250ms;
constexpr auto kStatsPeriod = 1s;
constexpr auto kDefaultFetchTimeout = 30s;

// The first IPv4 address of an interface that is up and not the loopback.
std::string lanAddress() {
    ifaddrs* list = nullptr;
    // A failed query gives the same empty string as a machine without a matching interface;
    // callers can't tell the two apart.
    if (::getifaddrs(&list) != 0)
        return {};
    std::string address;
    // Stops at the first address that was converted. Leaving through the loop condition rather
    // than a return lets the list be freed on this path too.
    for (const auto* entry = list; entry && address.empty(); entry = entry->ifa_next) {
        // The null test has to come first: getifaddrs can list interfaces that carry no address,
        // and the family is read through that pointer.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP) ||
            (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text))
            address = text;
    }
    ::freeifaddrs(list);
    return address;
}

// Formats a time as UTC in whole seconds, with a literal Z at the end. gmtime_r fills the local
// struct, so handlers running in parallel don't share the static buffer that gmtime would use.
std::string isoTime(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // A four-digit year gives 20 characters plus the terminator, well within 32.
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

} // namespace

// Keeps references to the engine and the gate, so both must outlive the service. The settings are
// moved in and are not changed afterwards.
CoreService::CoreService(CoreEngine& engine, const SecretGate& gate, CoreServiceSettings settings)
    : engine_(engine)
    , gate_(gate)
    , settings_(std::move(settings)) {}

// Sends what `next` yields until the caller leaves, the core closes (next yields nothing) or the stream limit is
// reached. `next` waits at most kPoll, so cancellation is noticed promptly.
template <typename Message, typename Next>
grpc::Status CoreService::follow(grpc::ServerContext* context, grpc::ServerWriter<Message>* writer, Next next) {
    // The streaming handlers rely on this check and have none of their own. It runs before the
    // first call of `next`, so a refused caller causes no event to be read.
    if (auto admitted = gate_.check(*context); !admitted.ok())
        return admitted;
    int sent = 0;
    while (!context->IsCancelled()) {
        // An empty batch and no batch mean different things: the first sends nothing and leads
        // back to the cancellation test, the second ends the stream with OK.
        std::optional<std::vector<Message>> batch = next();
        if (!batch)
            return grpc::Status::OK;
        for (const auto& message : *batch) {
            if (!writer->Write(message))
                return grpc::Status::OK; // the caller is gone
            // Counts messages across batches, after a successful write. With a limit of 3, the
            // third message is still delivered and the rest of its batch is dropped. With a limit
            // of 0 the counter is not touched, so a long stream can't overflow it.
            if (settings_.streamLimit > 0 && ++sent >= settings_.streamLimit)
                return grpc::Status::OK;
        }
    }
    // Reached when the loop test sees the cancellation. A caller that vanishes during a write
    // takes the OK path above instead.
    return {grpc::StatusCode::CANCELLED, "the call was cancelled"};
}

// The whole request goes to the engine, and its description of the resulting state becomes the
// answer. An OK status here therefore says that the call was handled, not that the core is
// running.
grpc::Status CoreService::Start(grpc::ServerContext* context, const kcore::StartRequest* request,
                                kcore::CoreInfoResponse* response) {
    if (auto admitted = gate_.check(*context); !admitted.ok())
        return admitted;
    *response = engine_.start(*request);
    return grpc::Status::OK;
}

grpc::Status CoreService::Stop(grpc::ServerContext* context, const kcommon::Empty*, kcore::CoreInfoResponse* response) {
    if (auto admitted = gate_.check(*context); !admitted.ok())
        return admitted;
    *response = engine_.stop();
    return grpc::Status::OK;
}

// Takes the same request type as Start but goes through the engine's own reload path, so a client
// sends a complete start request here too.
grpc::Status CoreService::HotReload(grpc::ServerContext* context, const kcore::StartRequest* request,
                                    kcore::CoreInfoResponse* response) {
    if (auto admitted = gate_.check(*context); !admitted.ok())
        return admitted;
    *response = engine_.hotReload(*request);
    return grpc::Status::OK;
}

// Hands over just the settings JSON, as text. It is not parsed at this level, so a malformed
// document has to be reported by the engine through the response.
grpc::Status CoreService::ChangeKorvaneSettings(grpc::ServerContext* context,
                                                const kcore::ChangeKorvaneSettingsRequest* request,
                                                kcore::CoreInfoResponse* response) {
    if (auto admitted = gate_.check(*context); !admitted.ok())
        return admitted;
    *response = engine_.changeSettings(request->korvane_settings_json());
    return grpc::Status::OK;
}

grpc::Status CoreService::CoreInfoListener(grpc::ServerContext* context, const kcommon::Empty*,
                                           grpc::ServerWriter<kcore::CoreInfoResponse>* writer) {
    const auto& events = engine_.statusEvents();
    if (settings_.statusRate > 0) { // a steady rate of the current status, for load measurements
        const auto begin = std::chrono::steady_clock::now();
        std::int64_t sent = 0;
        // The lambda captures locals by reference. That works because follow calls it
        // synchronously and returns before this frame ends.
        return follow(context, writer, [&]() -> std::optional<std::vector<kcore::CoreInfoResponse>> {
            if (events.closed())
                return std::nullopt;
            // Without this pause the loop would spin, since most passes at a low rate have nothing
            // due yet.
            std::this_thread::sleep_for(1ms);
            // The target is computed from the total elapsed time, so rounding and slow writes
            // don't accumulate. At a rate of 500, 10 ms after the start gives 5 due; at 13 ms the
            // 6.5 is cut to 6, so one more message is sent.
            const auto due = (std::chrono::steady_clock::now() - begin) * settings_.statusRate / 1s;
            // Fills the batch with copies of one status reading. The difference can't be negative
            // because steady_clock doesn't run backwards.
            std::vector<kcore::CoreInfoResponse> batch(static_cast<std::size_t>(due - sent), engine_.status());
            sent = due;
            return batch;
        });
    }
    std::optional<std::uint64_t> cursor;
    return follow(context, writer, [&]() -> std::optional<std::vector<kcore::CoreInfoResponse>> {
        if (events.closed())
            return std::nullopt;
        if (!cursor) { // the current state first, then every change in order
            const auto latest = events.latest();
            // Value and sequence come from the same entry, so the next read continues right behind
            // what was sent. Before the first event the engine's current status is sent instead
            // and reading starts from sequence 0.
            cursor = latest ? latest->sequence : 0;
            return std::vector{latest ? latest->value : engine_.status()};
        }
        std::vector<kcore::CoreInfoResponse> batch;
        // Waits up to kPoll for new entries. A timeout leaves the batch empty and the cursor where
        // it was.
        for (auto& entry : events.after(*cursor, kPoll)) {
            cursor = entry.sequence;
            batch.push_back(std::move(entry.value));
        }
        return batch;
    });
}

grpc::Status CoreService::LogListener(grpc::ServerContext* context, const kcore::LogRequest* request,
                                      grpc::ServerWriter<kcore::LogMessage>* writer) {
    const auto& events = engine_.logEvents();
    std::optional<std::uint64_t> cursor;
    return follow(context, writer, [&]() -> std::optional<std::vector<kcore::LogMessage>> {
        if (events.closed())
            return std::nullopt;
        // The recent lines first, so a listener that joins after a failed start still sees why.
        auto entries = cursor ? events.after(*cursor, kPoll) : events.recent(100);
        // Moves past everything that was read, before the level filter is applied; otherwise lines
        // below the requested level would be fetched again on each pass. An empty first read sets
        // the cursor to 0, so the recent lines are not requested a second time.
        cursor = entries.empty() ? cursor.value_or(0) : entries.back().sequence;
        std::vector<kcore::LogMessage> batch;
        for (auto& entry : entries)
            if (entry.value.level() >= request->level())
                batch.push_back(std::move(entry.value));
        return batch;
    });
}

// Shared body of both group streams. Events serve just as a signal that something changed; the
// list itself is read from the engine at sending time, filtered by mainOnly.
grpc::Status CoreService::groupStream(grpc::ServerContext* context,
                                      grpc::ServerWriter<kcore::OutboundGroupList>* writer, bool mainOnly) {
    const auto& events = engine_.groupEvents();
    std::optional<std::uint64_t> cursor;
    return follow(context, writer, [&]() -> std::optional<std::vector<kcore::OutboundGroupList>> {
        if (events.closed())
            return std::nullopt;
        if (cursor) {
            // Several changes collected in one wait lead to a single list: five entries move the
            // cursor to the fifth and cause one message.
            const auto changes = events.after(*cursor, kPoll);
            if (changes.empty())
                return std::vector<kcore::OutboundGroupList>{};
            cursor = changes.back().sequence; // only the newest list matters
        } else {
            // Noted before the list is read below. A change landing between the two steps is then
            // picked up on the next pass, at the cost of a possibly repeated list; the reverse
            // order could lose it.
            cursor = events.lastSequence();
        }
        return std::vector{engine_.groups(mainOnly)};
    });
}

grpc::Status CoreService::OutboundsInfo(grpc::ServerContext* context, const kcommon::Empty*,
                                        grpc::ServerWriter<kcore::OutboundGroupList>* writer) {
    return groupStream(context, writer, false);
}

grpc::Status CoreService::MainOutboundsInfo(grpc::ServerContext* context, const kcommon::Empty*,
                                            grpc::ServerWriter<kcore::OutboundGroupList>* writer) {
    return groupStream(context, writer, true);
}

grpc::Status CoreService::GetSystemInfoStream(grpc::ServerContext* context, const kcommon::Empty*,
                                              grpc::ServerWriter<kcore::SystemInfo>* writer) {
    // Empty until the first pass, which makes the first reading go out at once rather than after a
    // full period.
    std::optional<std::chrono::steady_clock::time_point> lastSent;
    return follow(context, writer, [&]() -> std::optional<std::vector<kcore::SystemInfo>> {
        // This stream reads no events; it looks at the status log purely to learn that the core
        // has closed.
        if (engine_.statusEvents().closed())
            return std::nullopt;
        const auto now = std::chrono::steady_clock::now();
        if (lastSent && now - *lastSent < kStatsPeriod) {
            // Sleeps for the rest of the period, but at most kPoll at a time. With 600 ms left it
            // sleeps 250, 250 and then about 100 ms, returning an empty batch after each so that
            // follow can test for cancellation.
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(kPoll, *lastSent + kStatsPeriod - now));
            return std::vector<kcore::SystemInfo>{};
        }
        // Advances along the schedule instead of jumping to the present. After a write that blocks
        // for 3.2 s, the readings for seconds 1, 2 and 3 go out back to back, and the next one is
        // due at second 4.
        lastSent = lastSent ? *lastSent + kStatsPeriod : now; // a steady 1 Hz, not 1 s plus the write time
        return std::vector{engine_.systemInfo()};
    });
}

grpc::Status CoreService::GetSystemInfo(grpc::ServerContext* context, const kcommon::Empty*,
                                        kcore::SystemInfo* response) {
    if (auto admitted = gate_.check(*context); !admitted.ok())
        return admitted;
    *response = engine_.systemInfo();
    return grpc::Status::OK;
}

grpc::Status CoreService::SelectOutbound(grpc::ServerContext* context, const kcore::SelectOutboundRequest* request,
                                         kcommon::Response* response) {
    if (auto admitted = gate_.check(*context); !admitted.ok())
        return admitted;
    *response = engine_.selectOutbound(request->group_tag(), request->outbound_tag());
    return grpc::Status::OK;
}

// Passes on both the single tag and the repeated tags, copied into the engine's own container; how
// the two combine is decided there.
grpc::Status CoreService::UrlTest(grpc::ServerContext* context, const kcore::UrlTestRequest* request,
                                  kcommon::Response* response) {
    if (auto admitted = gate_.check(*context); !admitted.ok())
        return admitted;
    *response = engine_.urlTest(request->tag(), {request->tags().begin(), request->tags().end()});
    return grpc::Status::OK;
}

// Uploads and downloads share one engine call, told apart by its last argument: false here, true
// in DownloadTest.
grpc::Status CoreService::UploadTest(grpc::ServerContext* context, const kcore::SpeedTestRequest* request,
                                     kcommon::Response* response) {
    if (auto admitted = gate_.check(*context); !admitted.ok())
        return admitted;
    *response = engine_.speedTest(request->tag(), request->size(), false);
    return grpc::Status::OK;
}

grpc::Status CoreService::DownloadTest(grpc::ServerContext* context, const kcore::SpeedTestRequest* request,
                                       kcommon::Response* response) {
    if (auto admitted = gate_.check(*context); !admitted.ok())
        return admitted;
    *response = engine_.speedTest(request->tag(), request->size(), true);
    return grpc::Status::OK;
}

grpc::Status CoreService::ClearSpeedTests(grpc::ServerContext* context, const kcommon::Empty*,
                                          kcommon::Response* response) {
    if (auto admitted = gate_.check(*context); !admitted.ok())
        return admitted;
    *response = engine_.clearSpeedTests();
    return grpc::Status::OK;
}

grpc::Status CoreService::StartDeepSearch(grpc::ServerContext* context, const kcore::DeepSearchRequest* request,
                                          kcommon::Response* response) {
    if (auto admitted = gate_.check(*context); !admitted.ok())
        return admitted;
    *response = engine_.startDeepSearch(request->tag());
    return grpc::Status::OK;
}

// Needs no running core: the request goes to parseConfiguration directly, with the answer size
// limit from the settings. The engine is used just to log a refusal.
grpc::Status CoreService::Parse(grpc::ServerContext* context, const kcore::ParseRequest* request,
                                kcore::ParseResponse* response) {
    if (auto admitted = gate_.check(*context); !admitted.ok())
        return admitted;
    *response = parseConfiguration(*request, settings_.parseAnswerLimit);
    // What reading a document of megabytes took goes back to the system, also after a refusal.
    releaseFreedMemory();
    // A rejected configuration is a normal answer, so the status stays OK and the reason is in the
    // message. The warning also makes it visible to log listeners whose level admits it.
    if (response->response_code() != kcommon::OK)
        engine_.log(kcore::WARNING, "parse failed: " + response->message(), kcore::CONFIG);
    return grpc::Status::OK;
}

grpc::Status CoreService::GetLANIP(grpc::ServerContext* context, const kcommon::Empty*,
                                   kcore::LANIPResponse* response) {
    if (auto admitted = gate_.check(*context); !admitted.ok())
        return admitted;
    // With no suitable interface the field is an empty string and the call still succeeds.
    response->set_ip(lanAddress());
    return grpc::Status::OK;
}

grpc::Status CoreService::FetchUrl(grpc::ServerContext* context, const kcore::FetchUrlRequest* request,
                                   kcore::FetchUrlResponse* response) {
    if (auto admitted = gate_.check(*context); !admitted.ok())
        return admitted;
    // Known sample addresses are answered from built-in data, before the fetcher is involved.
    // Status and content type are filled in by hand so that the client sees the shape of an
    // ordinary HTTP reply.
    if (auto sample = sampleBodyFor(request->url())) {
        response->set_status_code(200);
        auto* type = response->add_headers();
        type->set_name("content-type");
        type->set_value("application/json; charset=utf-8");
        response->set_body(std::move(*sample));
        return grpc::Status::OK;
    }
    // Zero and negative values select the 30 s default. Both branches are converted to
    // milliseconds to give the expression one type.
    const auto timeout = request->timeout_ms() > 0 ? std::chrono::milliseconds(request->timeout_ms())
                                                   : std::chrono::milliseconds(kDefaultFetchTimeout);
    *response = fetcher_.fetch(request->url(), request->user_agent(), timeout,
                               [context] { return context->IsCancelled(); });
    return grpc::Status::OK;
}

// Joins two sources, told apart by the source field: stderr files under "data" and report folders
// under "crash_reports". One panic can appear in both, because panicAndExit writes to both places.
// Each part keeps its own name order; the combined list is not sorted again.
grpc::Status CoreService::ListCrashReports(grpc::ServerContext* context, const kcommon::Empty*,
                                           kcore::CrashReportList* response) {
    if (auto admitted = gate_.check(*context); !admitted.ok())
        return admitted;
    for (const auto& file : listCrashFiles(settings_.workingDir / "data")) {
        auto* report = response->add_reports();
        report->set_name(validUtf8(file.name)); // file names need not be UTF-8; the field must be
        report->set_crashed_at(isoTime(file.modifiedAt));
        report->set_source("core");
        report->set_is_crash(file.isCrash);
    }
    for (const auto& folder : listCrashFolders(settings_.workingDir)) {
        auto* report = response->add_reports();
        report->set_name(validUtf8(folder.name));
        report->set_crashed_at(isoTime(folder.modifiedAt));
        report->set_source("crash_reports");
        report->set_is_crash(folder.isCrash);
    }
    return grpc::Status::OK;
}

// Collects named texts, packs them into a zip and returns it either inside the response or as a
// file on disk. A failure while packing or writing becomes a gRPC error status here.
grpc::Status CoreService::ExportDiagnostics(grpc::ServerContext* context,
                                            const kcore::ExportDiagnosticsRequest* request,
                                            kcore::ExportDiagnosticsResponse* response) {
    if (auto admitted = gate_.check(*context); !admitted.ok())
        return admitted;
    std::map<std::string, std::string> entries(request->generic_files().begin(), request->generic_files().end());
    // Extra files are applied second, so they replace a generic file of the same name.
    for (const auto& [name, content] : request->extra_files())
        entries[name] = content;
    const auto status = engine_.status();
    // try_emplace leaves an entry the caller already supplied under this name untouched. The
    // replace handler matters as well: with the default one, dump throws if the message holds
    // invalid UTF-8.
    entries.try_emplace("korvane-core/status.json",
                        nlohmann::ordered_json{{"build", kBuildId},
                                               {"state", kcore::CoreStates_Name(status.core_state())},
                                               {"message", status.message()}}
                            .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    auto archive = buildZip(entries);
    // Packing works on names and contents that came mostly from the request, so its failure is
    // reported as an invalid argument.
    if (!archive)
        return {grpc::StatusCode::INVALID_ARGUMENT, archive.error()};
    response->set_encrypted(false); // the stand-in never encrypts its archives
    // The inline branch returns before a path is chosen, so it leaves no file behind and ignores
    // destination_path.
    if (request->inline_()) {
        response->set_content(std::move(*archive));
        return grpc::Status::OK;
    }
    // A path from the request is used as given; an empty one selects a name in tempDir built from
    // the current Unix time in seconds.
    std::filesystem::path destination = request->destination_path();
    if (destination.empty())
        destination = settings_.tempDir /
                      ("korvane-core-diagnostics-" +
                       std::to_string(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now())) + ".zip");
    // Diagnostics hold private data: owner-only, like every other file the core writes for the user.
    if (auto written = writeFileAtomic(destination, *archive, 0600); !written)
        return {grpc::StatusCode::INTERNAL, written.error()};
    // Reports the path actually used, which is how the client learns the generated name.
    response->set_path(destination.string());
    return grpc::Status::OK;
}

} // namespace standin
