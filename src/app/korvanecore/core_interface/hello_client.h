#pragma once

#include "korvanecore/core_interface/grpc_call.h"

#include <grpcpp/channel.h>
#include <hello.grpc.pb.h>
#include <memory>

// The client of a core's `hello.Hello` service: the liveness check of a new channel.
class HelloClient {
public:
    explicit HelloClient(std::shared_ptr<grpc::Channel> channel, platform::Clock& clock = platform::Clock::system());

    QCoro::Task<hello::HelloResponse> sayHello(hello::HelloRequest request, CallLimit limit = {}) const;

private:
    using Async = hello::Hello::StubInterface::async_interface;
    std::unique_ptr<hello::Hello::Stub> stub_;
    GrpcCaller caller_;
};
