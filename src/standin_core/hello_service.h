#pragma once

#include "secret_gate.h"

#include <hello.grpc.pb.h>

namespace standin {

// The liveness probe the client calls once its channel is up.
class HelloService final : public hello::Hello::Service {
public:
    explicit HelloService(const SecretGate& gate)
        : gate_(gate) {}

    grpc::Status SayHello(grpc::ServerContext* context, const hello::HelloRequest* request,
                          hello::HelloResponse* response) override {
        if (auto admitted = gate_.check(*context); !admitted.ok())
            return admitted;
        response->set_message("Hello " + request->name());
        return grpc::Status::OK;
    }

private:
    const SecretGate& gate_;
};

} // namespace standin
