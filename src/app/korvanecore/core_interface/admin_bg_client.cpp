/*
 * Sends the three control requests as unary gRPC calls: each method names its member of the stub's
 * async interface and leaves the call itself, with the caller's limit, to the shared GrpcCaller.
 */
#include "korvanecore/core_interface/admin_bg_client.h"

// NewStub reads channel_, not the moved-from parameter; this works because channel_ is declared,
// and so initialised, before stub_.
AdminBgClient::AdminBgClient(std::shared_ptr<grpc::Channel> channel, platform::Clock& clock)
    : channel_(std::move(channel))
    , stub_(adminbgservice::KorvaneAdminBG::NewStub(channel_))
    , caller_(clock) {}

QCoro::Task<adminbgservice::AdminBgResponse> AdminBgClient::stop(kcommon::Empty request, CallLimit limit) const {
    return caller_.unary<Async>(stub_->async(), &Async::Stop, std::move(request), limit);
}

QCoro::Task<adminbgservice::AdminBgResponse> AdminBgClient::status(kcommon::Empty request, CallLimit limit) const {
    return caller_.unary<Async>(stub_->async(), &Async::Status, std::move(request), limit);
}

QCoro::Task<adminbgservice::AdminBgResponse> AdminBgClient::reload(adminbgservice::AdminBgStartRequest request,
                                                                   CallLimit limit) const {
    return caller_.unary<Async>(stub_->async(), &Async::Reload, std::move(request), limit);
}
