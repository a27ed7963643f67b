#pragma once

#include "async/result.h"
#include "async/stream.h"
#include "core/directories/app_directories.h"
#include "korvanecore/core_interface/core_client.h"
#include "singbox/model/core_status.h"
#include "singbox/model/singbox_config_option.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

// Reading a core client before the first successful setup.
class UnsetFieldError : public std::logic_error {
public:
    explicit UnsetFieldError(const char* field);
};

// An operation the running core interface does not offer (the root's defaults).
class NotSupportedError : public std::logic_error {
public:
    explicit NotSupportedError(const char* operation);
};

// The layer between the core service and the actual cores: the two clients through which the service talks to a
// core, and the core's lifecycle. All members run on the GUI thread.
class CoreInterface : public QObject {
    Q_OBJECT
public:
    ~CoreInterface() override;

    // The foreground core: the one this client set up itself. Throws UnsetFieldError before the first setup.
    std::shared_ptr<CoreClient> fgClient() const;
    // The core that carries the traffic; the same object as fgClient() unless another core carries it.
    std::shared_ptr<CoreClient> bgClient() const;

    bool isInitialized() const { return bgClient_ != nullptr; }
    // One core serves both roles (then the service keeps one log listener).
    bool isSingleChannel() const { return fgClient_ != nullptr && fgClient_ == bgClient_; }

    // Makes the cores reachable: the empty text on success, else the error to show. May be called again at any
    // time; it then only repairs what is broken. `mode` is the core's set-up mode (always 1).
    virtual QCoro::Task<QString> setup(AppDirectoriesEntity directories, bool debug, int mode) = 0;

    // Fires when bgClient() may have been replaced, so that background listeners resubscribe. Many listeners.
    // The root's never fires.
    virtual platform::Stream<platform::Unit> clientChanges();
    // The platform's view of the core's lifecycle: replays its latest value, starts with CoreStopped. The root's
    // only replays CoreStopped.
    virtual platform::Stream<CoreStatus> managedStatus();

    // Stores the options for later starts and sends them to the foreground core. The root throws
    // NotSupportedError, as do the other operations below unless said otherwise.
    virtual QCoro::Task<void> setOptions(SingboxConfigOption options);
    // Starts the core in the mode the stored options ask for; errors are thrown.
    virtual QCoro::Task<void> startManaged(QString configPath, QString configName, bool disableMemoryLimit);
    // Stops the core. `quiet` stops only what is in the way of a new start and publishes no status itself.
    virtual QCoro::Task<bool> stop(bool quiet = false);
    // true: applied in place; false: needs a restart; nothing (the root's answer): the core is not run by the
    // platform, the caller reloads it itself.
    virtual QCoro::Task<std::optional<bool>> reloadManaged(QString configPath, QString configName,
                                                           bool disableMemoryLimit);
    // Nothing: not handled here, the caller restarts the core itself.
    virtual QCoro::Task<std::optional<bool>> restartManaged();
    // Stops and resets the platform tunnel.
    virtual QCoro::Task<bool> resetTunnel();
    // Completes when the privileged service is ready; errors are thrown.
    virtual QCoro::Task<void> installAdminBgService();

    // Told when the foreground core's process died unexpectedly, with the text for the user.
    virtual void onCoreProcessExited(const QString& message);

    // Ends subscriptions, channels and streams. The root's does nothing.
    virtual QCoro::Task<void> dispose();

protected:
    explicit CoreInterface(QObject* parent = nullptr);

    void setFgClient(std::shared_ptr<CoreClient> client) { fgClient_ = std::move(client); }
    void setBgClient(std::shared_ptr<CoreClient> client) { bgClient_ = std::move(client); }

private:
    std::shared_ptr<CoreClient> fgClient_;
    std::shared_ptr<CoreClient> bgClient_;
};

// The limits of the start-and-confirm procedure; tests shorten none of them, they run on a fake clock.
struct StartConfirmLimits {
    std::chrono::milliseconds repeatFor{10000};   // how long INSTANCE_NOT_STOPPED is answered by a new Start
    std::chrono::milliseconds repeatEvery{150};   // the pause between two Starts
    std::chrono::milliseconds confirmWithin{120000}; // the wait for the status stream after an accepted Start
};

// Sends Start and repeats it, 150 ms apart, while the core answers INSTANCE_NOT_STOPPED (a previous instance is
// still going down) and 10 s have not passed. Gives the last reply, whatever its type.
QCoro::Task<kcore::CoreInfoResponse> startOnceStopped(std::shared_ptr<CoreClient> client, kcore::StartRequest request,
                                                      platform::Clock& clock = platform::Clock::system(),
                                                      StartConfirmLimits limits = {});

// Starts the core and waits until its status stream confirms the start (STARTED, WAITING, NO_AVAILABLE_PROXIES) or
// reports that it stopped after STARTING (then an INSTANCE_NOT_STARTED reply). The stream is subscribed before Start
// is sent. A Start answered with anything but EMPTY is returned at once; no confirmation within 120 s throws
// platform::TimeoutError; a stream error is thrown.
QCoro::Task<kcore::CoreInfoResponse> startAndConfirm(std::shared_ptr<CoreClient> client, kcore::StartRequest request,
                                                     platform::Clock& clock = platform::Clock::system(),
                                                     StartConfirmLimits limits = {});
