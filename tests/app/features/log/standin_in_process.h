/*
 * Runs a gRPC server and its client inside one process, with no listening port. The constructor
 * starts the server around the service and gives the client a channel straight into it. Members
 * are declared in order of dependence, so the engine, gate and service outlive the server that
 * uses them.
 */
#pragma once

// The stand-in core's service in this process, reached through an in-process channel: the real answers of
// ListCrashReports, ExportDiagnostics and the rest without a companion process.

#include "core_engine.h"
#include "core_service.h"
#include "korvanecore/core_interface/core_client.h"
#include "secret_gate.h"

#include <QDir>
#include <grpcpp/grpcpp.h>
#include <memory>

class StandinInProcess {
public:
    explicit StandinInProcess(const QString& workingDir)
        : engine_(standin::EngineFaults{}, false)
        , service_(engine_, gate_,
                   {.workingDir = workingDir.toStdString(), .tempDir = QDir(workingDir).filePath(QStringLiteral("tmp")).toStdString()}) {
        QDir(workingDir).mkpath(QStringLiteral("tmp"));
        grpc::ServerBuilder builder;
        builder.RegisterService(&service_);
        // 64 << 20 is 67,108,864 bytes, above gRPC's default of 4 MB. This limit covers requests;
        // replies have their own, set on the channel below.
        builder.SetMaxReceiveMessageSize(64 << 20);
        server_ = builder.BuildAndStart();
        grpc::ChannelArguments arguments;
        arguments.SetMaxReceiveMessageSize(64 << 20);
        client_ = std::make_shared<CoreClient>(server_->InProcessChannel(arguments));
    }
    ~StandinInProcess() {
        // The client lets go of its channel before Shutdown, which blocks until running calls have
        // finished.
        client_.reset();
        server_->Shutdown();
    }

    std::shared_ptr<CoreClient> client() const { return client_; }

private:
    standin::CoreEngine engine_;
    standin::SecretGate gate_;
    standin::CoreService service_;
    std::unique_ptr<grpc::Server> server_;
    std::shared_ptr<CoreClient> client_;
};
