/*
 * Declares a small coroutine client that issues stop, status and reload requests through one stub
 * and one GrpcCaller, so the three calls share a channel and a clock.
 */
#pragma once

#include "korvanecore/core_interface/grpc_call.h"

#include <admin_bg_service.grpc.pb.h>
#include <grpcpp/channel.h>
#include <memory>

// The client of the privileged tunnel service's own control service on one channel.
class AdminBgClient {
public:
    explicit AdminBgClient(std::shared_ptr<grpc::Channel> channel, platform::Clock& clock = platform::Clock::system());

    QCoro::Task<adminbgservice::AdminBgResponse> stop(kcommon::Empty request, CallLimit limit = {}) const;
    QCoro::Task<adminbgservice::AdminBgResponse> status(kcommon::Empty request, CallLimit limit = {}) const;
    // The one call that carries a start request; the other two send an empty message.
    QCoro::Task<adminbgservice::AdminBgResponse> reload(adminbgservice::AdminBgStartRequest request,
                                                        CallLimit limit = {}) const;

private:
    using Async = adminbgservice::KorvaneAdminBG::StubInterface::async_interface;
    // Must stay above stub_, which the constructor builds from it.
    std::shared_ptr<grpc::Channel> channel_;
    std::shared_ptr<adminbgservice::KorvaneAdminBG::Stub> stub_;
    GrpcCaller caller_;
};
