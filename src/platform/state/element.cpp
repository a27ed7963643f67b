/*
 * Passes an element's state changes, listener counts and build spans on to its Core, and logs what
 * user callbacks throw.
 */
#include "state/element.h"

#include "state/provider_core.h"

#include <QLoggingCategory>

namespace platform::provider_detail {
namespace {
Q_LOGGING_CATEGORY(lcProviders, "platform.state")
} // namespace

void logCallbackFailure(const QString& providerName, const char* what) noexcept {
    // Building the message can throw too, and an exception leaving a noexcept function would end
    // the program.
    try {
        const Error error = Error::current();
        qCWarning(lcProviders).noquote() << "a" << what << "of" << providerName << "threw:" << error.message();
    } catch (...) {
        // Nothing more can be said about it.
    }
}

ElementBase::~ElementBase() = default;

bool ElementBase::isContainerClosed() const {
    return core_.isClosed();
}

void ElementBase::stateChanged(Change kind) {
    core_.changed(*this, kind);
}

quint64 ElementBase::listenerAdded() {
    // Counted before the core is told, so isUnused() already takes the new listener into account.
    ++listenerCount_;
    core_.usageChanged(*this);
    return core_.nextListenerId();
}

void ElementBase::listenerRemoved() {
    --listenerCount_;
    core_.usageChanged(*this);
}

BuildScope::BuildScope(ElementBase& element) : element_(element) {
    element_.core().enterBuild(element_);
}

BuildScope::~BuildScope() {
    element_.core().leaveBuild(element_);
}

} // namespace platform::provider_detail
