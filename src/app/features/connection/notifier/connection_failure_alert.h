#pragma once

#include "features/connection/model/connection_failure.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class DialogNotifier;
class Translations;
namespace platform {
class Router;
} // namespace platform

// Where the alert of a missing privilege leads: the Inbound page, its service-mode row in view and focused.
inline constexpr char kServiceModeRow[] = "service-mode";

// The alert of a failed connection. A missing privilege (VPN mode without its service, the installation declined)
// offers the way to the setting that mends it: the Inbound page at the service-mode row. The router is looked up
// only when that way is taken.
QCoro::Task<void> showConnectionFailure(DialogNotifier& dialogs, std::function<platform::Router*()> router,
                                        ConnectionFailure failure, std::shared_ptr<const Translations> texts);
