/*
 * Connects a build's handle to its provider through a shared generation. Ref's operations first go
 * through element(), which throws once the generation has no element. A keep-alive raises a count
 * on the element, and closing its link lowers it again.
 */
#include "state/ref.h"

namespace platform {

void KeepAliveLink::close() {
    // Copies of a link share this state, so the exchange lowers the count once however often they
    // are closed.
    if (!state_ || !std::exchange(state_->open, false))
        return;
    const auto generation = state_->generation.lock();
    if (!generation || !generation->element)
        return;
    auto& element = *generation->element;
    --element.keepAliveCount_;
    element.core().usageChanged(element);
}

provider_detail::ElementBase& Ref::element() const {
    if (!generation_)
        throw ProviderDisposedError(QStringLiteral("an unattached ref"));
    if (!generation_->element)
        throw ProviderDisposedError(generation_->providerName);
    return *generation_->element;
}

void Ref::invalidate(const ProviderBase& provider) const {
    auto& core = element().core();
    const provider_detail::CoreUse use(core);
    core.invalidate(provider);
}

void Ref::invalidateSelf() const {
    auto& self = element();
    const provider_detail::CoreUse use(self.core());
    self.core().invalidate(self);
}

void Ref::onDispose(std::function<void()> callback) const {
    // Called only for its check: an inactive ref throws before the callback is stored.
    element();
    generation_->onDispose.push_back(std::move(callback));
}

KeepAliveLink Ref::keepAlive() const {
    auto& self = element();
    auto state = std::make_shared<provider_detail::KeepAliveState>();
    state->generation = generation_;
    generation_->keepAlives.push_back(state);
    ++self.keepAliveCount_;
    self.core().usageChanged(self);
    return KeepAliveLink(std::move(state));
}

namespace provider_detail {

Ref ElementBase::currentRef() const {
    return Ref(generation_);
}

} // namespace provider_detail
} // namespace platform
