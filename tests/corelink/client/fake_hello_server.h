#pragma once

#include "korvanecore/core_interface/grpc_client_identity.h"

#include <QtGlobal>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <hello.grpc.pb.h>
#include <memory>
#include <mutex>
#include <vector>

namespace testsupport {

// An in-process Hello service over TLS on 127.0.0.1 that presents `identity` and asks for (but does not check) a
// client certificate. With `answer` false every SayHello stays pending until the server goes.
class FakeHelloServer {
public:
    FakeHelloServer(const GrpcClientIdentity& identity, bool answer)
        : service_(answer) {
        grpc::SslServerCredentialsOptions options(GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_BUT_DONT_VERIFY);
        options.pem_key_cert_pairs.push_back(
            {identity.privateKeyPem.toStdString(), identity.certificatePem.toStdString()});
        grpc::ServerBuilder builder;
        int port = 0;
        builder.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(options), &port);
        builder.RegisterService(&service_);
        server_ = builder.BuildAndStart();
        port_ = static_cast<quint16>(port);
    }
    ~FakeHelloServer() {
        service_.finishPending();
        server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
    }

    quint16 port() const { return port_; }
    int pending() { return service_.pending(); }

private:
    class Service final : public hello::Hello::CallbackService {
    public:
        explicit Service(bool answer)
            : answer_(answer) {}
        grpc::ServerUnaryReactor* SayHello(grpc::CallbackServerContext* context, const hello::HelloRequest* request,
                                           hello::HelloResponse* response) override {
            auto* reactor = context->DefaultReactor();
            if (answer_) {
                response->set_message("Hello " + request->name());
                reactor->Finish(grpc::Status::OK);
            } else {
                std::lock_guard lock(mutex_);
                held_.push_back(reactor);
            }
            return reactor;
        }
        void finishPending() {
            std::lock_guard lock(mutex_);
            for (auto* reactor : held_)
                reactor->Finish(grpc::Status(grpc::StatusCode::UNAVAILABLE, "going away"));
            held_.clear();
        }
        int pending() {
            std::lock_guard lock(mutex_);
            return static_cast<int>(held_.size());
        }

    private:
        const bool answer_;
        std::mutex mutex_;
        std::vector<grpc::ServerUnaryReactor*> held_;
    };

    Service service_;
    std::unique_ptr<grpc::Server> server_;
    quint16 port_ = 0;
};

} // namespace testsupport
