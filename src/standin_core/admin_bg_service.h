#pragma once

#include "core_engine.h"
#include "secret_gate.h"

#include <admin_bg_service.grpc.pb.h>

namespace standin {

// The privileged background service's control surface: Reload (re)starts the engine with the configuration it
// carries and answers once the engine runs, Stop stops it, Status says "started" while it runs.
class AdminBgService final : public adminbgservice::KorvaneAdminBG::Service {
public:
    AdminBgService(CoreEngine& engine, const SecretGate& gate)
        : engine_(engine)
        , gate_(gate) {}

    grpc::Status Stop(grpc::ServerContext*, const kcommon::Empty*, adminbgservice::AdminBgResponse*) override;
    grpc::Status Status(grpc::ServerContext*, const kcommon::Empty*, adminbgservice::AdminBgResponse*) override;
    grpc::Status Reload(grpc::ServerContext*, const adminbgservice::AdminBgStartRequest*,
                        adminbgservice::AdminBgResponse*) override;

private:
    CoreEngine& engine_;
    const SecretGate& gate_;
};

} // namespace standin
