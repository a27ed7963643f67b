#pragma once

#include "async/subscription.h"
#include "state/providers.h"

#include <QWidget>

#include <vector>

// Shows its child unchanged around all of the application's content. While it lives it explains the local proxy
// when the user picks the proxy mode, keeps the deep-search offer alive, and keeps the options notifier alive so
// that changed options reach a running connection, reconnecting with the active profile when the notifier asks.
class ConnectionWrapper : public QWidget {
public:
    ConnectionWrapper(platform::ProviderContainer& container, QWidget* child, QWidget* parent = nullptr);

private:
    platform::ProviderContainer& container_;
    std::vector<platform::Subscription> subscriptions_;
};
