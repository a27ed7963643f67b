#pragma once

#include "core/directories/app_directories.h"
#include "korvanecore/core_interface/core_client.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

// Reading a core client before the first successful setup.
class UnsetFieldError : public std::logic_error {
public:
    explicit UnsetFieldError(const char* field);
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
    bool isSingleChannel() const { return fgClient_ != nullptr && fgClient_ == bgClient_; }

    // Makes the cores reachable: the empty text on success, else the error to show. May be called again at any
    // time; it then only repairs what is broken. `mode` is the core's set-up mode (always 1).
    virtual QCoro::Task<QString> setup(AppDirectoriesEntity directories, bool debug, int mode) = 0;

    // Nothing: not handled here, the caller restarts the core itself.
    virtual QCoro::Task<std::optional<bool>> restartManaged();

    // Told when the foreground core's process died unexpectedly, with the text for the user.
    virtual void onCoreProcessExited(const QString& message);

protected:
    explicit CoreInterface(QObject* parent = nullptr);

    void setFgClient(std::shared_ptr<CoreClient> client) { fgClient_ = std::move(client); }
    void setBgClient(std::shared_ptr<CoreClient> client) { bgClient_ = std::move(client); }

private:
    std::shared_ptr<CoreClient> fgClient_;
    std::shared_ptr<CoreClient> bgClient_;
};
