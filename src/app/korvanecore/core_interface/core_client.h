/*
 * Declares the typed front of the core service: operations with one reply are coroutine tasks, and
 * operations that keep reporting are streams. Both kinds go through one stub and one GrpcCaller,
 * and the methods are const, so a shared client can serve several users at once without a change
 * to its own members. A call without a limit argument passes an empty CallLimit.
 */
#pragma once

#include "korvanecore/core_interface/grpc_call.h"
#include "korvanecore/shared_outbound_group.h"

#include <grpcpp/channel.h>
#include <kcore.grpc.pb.h>
#include <memory>

// The client of a core's `kcore.Core` service on one channel. Unary operations are tasks that throw GrpcCallError
// (or platform::TimeoutError after a wait limit); streams end with a GrpcCallError on failure, and cancelling a
// subscription cancels the call on the wire.
class CoreClient {
public:
    explicit CoreClient(std::shared_ptr<grpc::Channel> channel, platform::Clock& clock = platform::Clock::system());

    // Returned by reference, which is good only while this client lives; copy the shared_ptr to
    // keep the channel longer.
    const std::shared_ptr<grpc::Channel>& channel() const { return channel_; }

    // Requests are taken by value here and below, so the caller's own message need not outlive the
    // call; move a large one in to save the copy.
    QCoro::Task<kcore::CoreInfoResponse> start(kcore::StartRequest request, CallLimit limit = {}) const;
    QCoro::Task<kcore::CoreInfoResponse> stop(kcommon::Empty request, CallLimit limit = {}) const;
    QCoro::Task<kcore::CoreInfoResponse> hotReload(kcore::StartRequest request, CallLimit limit = {}) const;
    QCoro::Task<kcore::CoreInfoResponse> changeKorvaneSettings(kcore::ChangeKorvaneSettingsRequest request,
                                                               CallLimit limit = {}) const;
    // The stream methods default to an empty request, so a listener can write
    // coreInfoListener().listen(...), as startAndConfirm() does. The unary methods make the caller
    // name the request, even an empty one.
    platform::Stream<kcore::CoreInfoResponse> coreInfoListener(kcommon::Empty request = {}, CallLimit limit = {}) const;
    platform::Stream<kcore::LogMessage> logListener(kcore::LogRequest request = {}, CallLimit limit = {}) const;
    platform::Stream<kcore::OutboundGroupList> outboundsInfo(kcommon::Empty request = {}, CallLimit limit = {}) const;
    // The first group of each OutboundsInfo list, taken out of the list and fingerprinted on the reader thread.
    platform::Stream<OutboundGroupHandle> firstOutboundGroups(kcommon::Empty request = {}, CallLimit limit = {}) const;
    platform::Stream<kcore::OutboundGroupList> mainOutboundsInfo(kcommon::Empty request = {},
                                                                 CallLimit limit = {}) const;
    platform::Stream<kcore::SystemInfo> getSystemInfoStream(kcommon::Empty request = {}, CallLimit limit = {}) const;
    // The single-reply form of the stream above, for a caller that needs one reading and no
    // subscription to cancel.
    QCoro::Task<kcore::SystemInfo> getSystemInfo(kcommon::Empty request, CallLimit limit = {}) const;
    QCoro::Task<kcommon::Response> selectOutbound(kcore::SelectOutboundRequest request, CallLimit limit = {}) const;
    QCoro::Task<kcommon::Response> urlTest(kcore::UrlTestRequest request, CallLimit limit = {}) const;
    QCoro::Task<kcommon::Response> uploadTest(kcore::SpeedTestRequest request, CallLimit limit = {}) const;
    QCoro::Task<kcommon::Response> downloadTest(kcore::SpeedTestRequest request, CallLimit limit = {}) const;
    QCoro::Task<kcommon::Response> clearSpeedTests(kcommon::Empty request, CallLimit limit = {}) const;
    QCoro::Task<kcommon::Response> startDeepSearch(kcore::DeepSearchRequest request, CallLimit limit = {}) const;
    QCoro::Task<kcore::ParseResponse> parse(kcore::ParseRequest request, CallLimit limit = {}) const;
    QCoro::Task<kcore::LANIPResponse> getLANIP(kcommon::Empty request, CallLimit limit = {}) const;
    QCoro::Task<kcore::FetchUrlResponse> fetchUrl(kcore::FetchUrlRequest request, CallLimit limit = {}) const;
    QCoro::Task<kcore::CrashReportList> listCrashReports(kcommon::Empty request, CallLimit limit = {}) const;
    QCoro::Task<kcore::ExportDiagnosticsResponse> exportDiagnostics(kcore::ExportDiagnosticsRequest request,
                                                                    CallLimit limit = {}) const;

private:
    using Async = kcore::Core::StubInterface::async_interface;
    // Initialised first, because the stub is built from it.
    std::shared_ptr<grpc::Channel> channel_;
    // Held by a shared_ptr, although NewStub gives a unique_ptr, because the stream methods pass
    // it on as an owner next to the raw async pointer.
    std::shared_ptr<kcore::Core::Stub> stub_;
    GrpcCaller caller_;
};
