#include "korvanecore/core_interface/hello_client.h"

HelloClient::HelloClient(std::shared_ptr<grpc::Channel> channel, platform::Clock& clock)
    : stub_(hello::Hello::NewStub(std::move(channel)))
    , caller_(clock) {}

QCoro::Task<hello::HelloResponse> HelloClient::sayHello(hello::HelloRequest request, CallLimit limit) const {
    return caller_.unary<Async>(stub_->async(), &Async::SayHello, std::move(request), limit);
}
