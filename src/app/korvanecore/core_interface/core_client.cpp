/*
 * Turns the methods of CoreClient into gRPC calls on one shared stub. A unary method moves its
 * request into GrpcCaller::unary and gives back a task for the single reply; a listener method
 * goes through serverStream, or preparedServerStream where messages are converted first, and gives
 * back a stream. The pointer to the async member decides which remote operation runs, and the
 * caller's limit is passed on unchanged, so no method here sets a time limit of its own.
 */
#include "korvanecore/core_interface/core_client.h"

// The stub is made from the member channel_, since the parameter has been moved from by then; the
// declaration order in the class makes this work.
CoreClient::CoreClient(std::shared_ptr<grpc::Channel> channel, platform::Clock& clock)
    : channel_(std::move(channel))
    , stub_(kcore::Core::NewStub(channel_))
    , caller_(clock) {}

// startOnceStopped() calls this once per attempt with a copy of its request, so moving the
// parameter on leaves the original intact for the next attempt.
QCoro::Task<kcore::CoreInfoResponse> CoreClient::start(kcore::StartRequest request, CallLimit limit) const {
    return caller_.unary<Async>(stub_->async(), &Async::Start, std::move(request), limit);
}

QCoro::Task<kcore::CoreInfoResponse> CoreClient::stop(kcommon::Empty request, CallLimit limit) const {
    return caller_.unary<Async>(stub_->async(), &Async::Stop, std::move(request), limit);
}

// Takes the same request type as start(); the member pointer alone makes it a hot reload.
QCoro::Task<kcore::CoreInfoResponse> CoreClient::hotReload(kcore::StartRequest request, CallLimit limit) const {
    return caller_.unary<Async>(stub_->async(), &Async::HotReload, std::move(request), limit);
}

QCoro::Task<kcore::CoreInfoResponse> CoreClient::changeKorvaneSettings(kcore::ChangeKorvaneSettingsRequest request,
                                                                       CallLimit limit) const {
    return caller_.unary<Async>(stub_->async(), &Async::ChangeKorvaneSettings, std::move(request), limit);
}

// The async interface belongs to the stub and is good only while the stub lives. A stream goes on
// after this method has returned, so the owning stub_ is handed over along with the raw pointer.
// The other stream methods do the same.
platform::Stream<kcore::CoreInfoResponse> CoreClient::coreInfoListener(kcommon::Empty request, CallLimit limit) const {
    return caller_.serverStream<Async>(stub_->async(), &Async::CoreInfoListener, std::move(request), limit, stub_);
}

platform::Stream<kcore::LogMessage> CoreClient::logListener(kcore::LogRequest request, CallLimit limit) const {
    return caller_.serverStream<Async>(stub_->async(), &Async::LogListener, std::move(request), limit, stub_);
}

platform::Stream<kcore::OutboundGroupList> CoreClient::outboundsInfo(kcommon::Empty request, CallLimit limit) const {
    return caller_.serverStream<Async>(stub_->async(), &Async::OutboundsInfo, std::move(request), limit, stub_);
}

// Opens the same remote stream as outboundsInfo(), but runs shareFirstGroup on the lists, so
// listeners receive an OutboundGroupHandle instead of a whole OutboundGroupList.
platform::Stream<OutboundGroupHandle> CoreClient::firstOutboundGroups(kcommon::Empty request, CallLimit limit) const {
    return caller_.preparedServerStream<OutboundGroupHandle, Async>(stub_->async(), &Async::OutboundsInfo,
                                                                    std::move(request), shareFirstGroup, limit, stub_);
}

// A remote operation of its own, not a filter over outboundsInfo(): the two share a message type,
// and the lists arrive here without a preparing step.
platform::Stream<kcore::OutboundGroupList> CoreClient::mainOutboundsInfo(kcommon::Empty request,
                                                                         CallLimit limit) const {
    return caller_.serverStream<Async>(stub_->async(), &Async::MainOutboundsInfo, std::move(request), limit, stub_);
}

platform::Stream<kcore::SystemInfo> CoreClient::getSystemInfoStream(kcommon::Empty request, CallLimit limit) const {
    return caller_.serverStream<Async>(stub_->async(), &Async::GetSystemInfoStream, std::move(request), limit, stub_);
}

// One reading as a task, where getSystemInfoStream() keeps delivering. The matching deadline in
// coreCallLimits takes effect only if the caller passes it.
QCoro::Task<kcore::SystemInfo> CoreClient::getSystemInfo(kcommon::Empty request, CallLimit limit) const {
    return caller_.unary<Async>(stub_->async(), &Async::GetSystemInfo, std::move(request), limit);
}

QCoro::Task<kcommon::Response> CoreClient::selectOutbound(kcore::SelectOutboundRequest request, CallLimit limit) const {
    return caller_.unary<Async>(stub_->async(), &Async::SelectOutbound, std::move(request), limit);
}

QCoro::Task<kcommon::Response> CoreClient::urlTest(kcore::UrlTestRequest request, CallLimit limit) const {
    return caller_.unary<Async>(stub_->async(), &Async::UrlTest, std::move(request), limit);
}

// Upload and download tests have the same request and response types, so the compiler would not
// notice if their member pointers were swapped.
QCoro::Task<kcommon::Response> CoreClient::uploadTest(kcore::SpeedTestRequest request, CallLimit limit) const {
    return caller_.unary<Async>(stub_->async(), &Async::UploadTest, std::move(request), limit);
}

QCoro::Task<kcommon::Response> CoreClient::downloadTest(kcore::SpeedTestRequest request, CallLimit limit) const {
    return caller_.unary<Async>(stub_->async(), &Async::DownloadTest, std::move(request), limit);
}

QCoro::Task<kcommon::Response> CoreClient::clearSpeedTests(kcommon::Empty request, CallLimit limit) const {
    return caller_.unary<Async>(stub_->async(), &Async::ClearSpeedTests, std::move(request), limit);
}

QCoro::Task<kcommon::Response> CoreClient::startDeepSearch(kcore::DeepSearchRequest request, CallLimit limit) const {
    return caller_.unary<Async>(stub_->async(), &Async::StartDeepSearch, std::move(request), limit);
}

QCoro::Task<kcore::ParseResponse> CoreClient::parse(kcore::ParseRequest request, CallLimit limit) const {
    return caller_.unary<Async>(stub_->async(), &Async::Parse, std::move(request), limit);
}

QCoro::Task<kcore::LANIPResponse> CoreClient::getLANIP(kcommon::Empty request, CallLimit limit) const {
    return caller_.unary<Async>(stub_->async(), &Async::GetLANIP, std::move(request), limit);
}

QCoro::Task<kcore::FetchUrlResponse> CoreClient::fetchUrl(kcore::FetchUrlRequest request, CallLimit limit) const {
    return caller_.unary<Async>(stub_->async(), &Async::FetchUrl, std::move(request), limit);
}

QCoro::Task<kcore::CrashReportList> CoreClient::listCrashReports(kcommon::Empty request, CallLimit limit) const {
    return caller_.unary<Async>(stub_->async(), &Async::ListCrashReports, std::move(request), limit);
}

QCoro::Task<kcore::ExportDiagnosticsResponse> CoreClient::exportDiagnostics(kcore::ExportDiagnosticsRequest request,
                                                                            CallLimit limit) const {
    return caller_.unary<Async>(stub_->async(), &Async::ExportDiagnostics, std::move(request), limit);
}
