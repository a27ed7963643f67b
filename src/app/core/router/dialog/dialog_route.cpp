#include "core/router/dialog/dialog_route.h"

void DialogRoute::complete(std::optional<std::any> value) {
    if (closed_)
        return;
    closed_ = true;
    value_ = std::move(value);
    remover_ = {};
    // A waiter may drop the last reference to this route; resume from a copy.
    const auto waiters = std::exchange(waiters_, {});
    for (auto waiter : waiters)
        waiter.resume();
}

void DialogRoute::remove() {
    if (closed_)
        return;
    if (auto remover = std::exchange(remover_, {}))
        remover();
    complete(std::nullopt);
}
