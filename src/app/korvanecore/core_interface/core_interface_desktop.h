#pragma once

#include "async/clock.h"
#include "async/result.h"
#include "async/stream.h"
#include "core/logger/logger.h"
#include "korvanecore/core_interface/core_interface.h"
#include "korvanecore/core_interface/core_launch_limits.h"
#include "korvanecore/core_interface/core_locations.h"
#include "korvanecore/core_interface/core_process.h"
#include "korvanecore/core_interface/grpc_client_identity.h"
#include "korvanecore/core_interface/korvane_core_native_library.h"

#include <QDateTime>
#include <QList>
#include <functional>
#include <grpcpp/channel.h>
#include <grpcpp/security/credentials.h>
#include <memory>
#include <optional>

// Brings the foreground core up and keeps it reachable over mutual TLS on the loopback port: the companion
// executable as a watched child (restarted after a crash, at most 3 times in 60 s), or the core library loaded into
// this process when there is no companion. GUI thread only.
class CoreInterfaceDesktop : public CoreInterface {
    Q_OBJECT
public:
    explicit CoreInterfaceDesktop(platform::Clock& clock = platform::Clock::system(),
                                  CoreLocations locations = CoreLocations::find(), CoreLaunchLimits limits = {},
                                  quint16 port = 17080, QObject* parent = nullptr);
    ~CoreInterfaceDesktop() override;

    // `mode` is ignored: the core is always set up in mode 1.
    QCoro::Task<QString> setup(AppDirectoriesEntity directories, bool debug, int mode) override;
    // Stops the companion for good: its exit is no crash and nothing restarts it.
    QCoro::Task<void> shutdown();
    QCoro::Task<void> stopEngine();
    // Gives up a start still waiting for the companion's readiness.
    QCoro::Task<void> dispose() override;
    // Fires after each successful automatic restart of a crashed companion.
    platform::Stream<platform::Unit> coreCrashes();

    // Called after a successful automatic restart.
    virtual void onCoreProcessRestarted();

    // The port the core listens on: the one asked for, or, when that was 0, the one the companion reported.
    quint16 port() const { return port_; }
    // The port the running core serves on: the one asked for, or the free one it took when that was held.
    quint16 servedPort() const { return servedPort_; }
    bool needsSetup() const { return needsSetup_; }
    std::shared_ptr<CoreProcess> currentProcess() const { return currentProcess_; }
    std::shared_ptr<grpc::Channel> channel() const { return channel_; }
    // The per-run secret handed to the core only.
    const QString& secret();

    // 100 characters from [a-zA-Z0-9], drawn uniformly from the system's secure random source.
    static QString generateRandomPassword();

Q_SIGNALS:
    void coreCrashed();

private:
    QCoro::Task<QString> setupProcess(AppDirectoriesEntity directories, bool debug, QString executable);
    QCoro::Task<QString> setupLibrary(AppDirectoriesEntity directories, bool debug);
    // Says hello over a new channel and, when that works, moves the clients onto a working channel.
    QCoro::Task<QString> connectChannel();
    QCoro::Task<std::shared_ptr<CoreProcess>> startProcess(CoreProcessOptions options);
    void adoptProcess(std::shared_ptr<CoreProcess> process);
    void onProcessExited(const std::shared_ptr<CoreProcess>& process);
    QCoro::Task<void> restartProcess(QString crashedCertificate);
    void useProcessCredentials(const CoreProcess& process, const GrpcClientIdentity& identity);

    Logger log() const;

    platform::Clock& clock_;
    CoreLocations locations_;
    CoreLaunchLimits limits_;
    quint16 port_;
    quint16 servedPort_;

    std::shared_ptr<grpc::Channel> channel_;
    std::shared_ptr<grpc::ChannelCredentials> credentials_;
    bool needsSetup_ = false;

    std::shared_ptr<CoreProcess> currentProcess_;
    std::function<QCoro::Task<std::shared_ptr<CoreProcess>>()> restartAction_;
    std::shared_ptr<CoreStarts> starts_ = std::make_shared<CoreStarts>();
    std::optional<GrpcClientIdentity> processIdentity_;
    QList<QDateTime> restarts_;
    QString secret_;

    std::unique_ptr<KorvaneCoreNativeLibrary> library_;
    bool libraryStarted_ = false;
    std::optional<GrpcClientIdentity> libraryIdentity_;
};
