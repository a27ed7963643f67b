#include "korvanecore/core_interface/core_interface.h"

#include <string>

UnsetFieldError::UnsetFieldError(const char* field)
    : std::logic_error("Field '" + std::string(field) + "' has not been initialized.") {}

CoreInterface::CoreInterface(QObject* parent)
    : QObject(parent) {}

CoreInterface::~CoreInterface() = default;

std::shared_ptr<CoreClient> CoreInterface::fgClient() const {
    if (!fgClient_)
        throw UnsetFieldError("fgClient");
    return fgClient_;
}

std::shared_ptr<CoreClient> CoreInterface::bgClient() const {
    if (!bgClient_)
        throw UnsetFieldError("bgClient");
    return bgClient_;
}

QCoro::Task<std::optional<bool>> CoreInterface::restartManaged() {
    co_return std::nullopt;
}

void CoreInterface::onCoreProcessExited(const QString&) {}
