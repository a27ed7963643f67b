#include "korvanecore/core_interface/loopback_channel.h"

#include <climits>
#include <grpc/grpc.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/client_interceptor.h>
#include <grpcpp/support/channel_arguments.h>
#include <hello.grpc.pb.h>
#include <string>

namespace {

// Callback calls of every channel complete on one completion queue, made when a channel first calls and shut down
// when the last channel that called goes. The hello channel goes just before the working channel's first call, and
// a queue made anew while the old one still shuts down aborts gRPC ("prior > 0"). A channel that has called is kept
// for the whole run, so the queue is made once. It calls a socket that cannot exist, with its deadline already
// passed: nothing leaves the process.
void keepCallbackQueue() {
    struct Call {
        std::shared_ptr<grpc::Channel> channel =
            grpc::CreateChannel("unix:/dev/null/callback-queue", grpc::InsecureChannelCredentials());
        std::unique_ptr<hello::Hello::Stub> stub = hello::Hello::NewStub(channel);
        grpc::ClientContext context;
        hello::HelloRequest request;
        hello::HelloResponse response;
    };
    auto* call = new Call;
    static const auto* const keeper = new std::shared_ptr<grpc::Channel>(call->channel);
    (void)keeper;
    call->context.set_deadline(std::chrono::system_clock::now());
    call->stub->async()->SayHello(&call->context, &call->request, &call->response,
                                  [call](const grpc::Status&) { delete call; });
}

grpc::ChannelArguments loopbackArguments(LoopbackChannelKind kind) {
    // gRPC shuts itself down in the background when its last object goes (the hello channel before the working
    // channel exists, a channel replaced after a restart) and a new object made meanwhile races that shutdown.
    // The client talks to a core for its whole run, so the library stays up, and so does its callback queue.
    static const bool kept = (grpc_init(), keepCallbackQueue(), true);
    (void)kept;
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_CLIENT_IDLE_TIMEOUT_MS,
                     kind == LoopbackChannelKind::MutualTls ? 5 * 60 * 1000 : 10 * 1000);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, INT_MAX);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 20 * 1000);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 0);
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    arguments.SetInt(GRPC_ARG_MAX_RECEIVE_MESSAGE_LENGTH, 64 * 1024 * 1024);
    arguments.SetString(GRPC_ARG_DEFAULT_AUTHORITY, "127.0.0.1");
    return arguments;
}

std::string loopbackTarget(quint16 port) {
    return "127.0.0.1:" + std::to_string(port);
}

// Adds the secret header to every call before its metadata leaves.
class SecretHeaderInterceptor final : public grpc::experimental::Interceptor {
public:
    explicit SecretHeaderInterceptor(const std::string& secret)
        : secret_(secret) {}

    void Intercept(grpc::experimental::InterceptorBatchMethods* methods) override {
        if (methods->QueryInterceptionHookPoint(grpc::experimental::InterceptionHookPoints::PRE_SEND_INITIAL_METADATA))
            methods->GetSendInitialMetadata()->emplace(kSecretHeader, secret_);
        methods->Proceed();
    }

private:
    std::string secret_;
};

class SecretHeaderFactory final : public grpc::experimental::ClientInterceptorFactoryInterface {
public:
    explicit SecretHeaderFactory(std::string secret)
        : secret_(std::move(secret)) {}

    grpc::experimental::Interceptor* CreateClientInterceptor(grpc::experimental::ClientRpcInfo*) override {
        return new SecretHeaderInterceptor(secret_);
    }

private:
    std::string secret_;
};

} // namespace

std::shared_ptr<grpc::Channel> makeLoopbackChannel(LoopbackChannelKind kind, quint16 port,
                                                   std::shared_ptr<grpc::ChannelCredentials> credentials) {
    return grpc::CreateCustomChannel(loopbackTarget(port), std::move(credentials), loopbackArguments(kind));
}

std::shared_ptr<grpc::Channel> makeSecretLoopbackChannel(quint16 port, std::string secret) {
    std::vector<std::unique_ptr<grpc::experimental::ClientInterceptorFactoryInterface>> interceptors;
    interceptors.push_back(std::make_unique<SecretHeaderFactory>(std::move(secret)));
    return grpc::experimental::CreateCustomChannelWithInterceptors(
        loopbackTarget(port), grpc::InsecureChannelCredentials(), loopbackArguments(LoopbackChannelKind::Plaintext),
        std::move(interceptors));
}
