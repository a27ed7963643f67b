#pragma once

#include "state/providers.h"

#include <QCoro/QCoroTask>

// The start-of-run update check: at most once a day, and a newer release not ignored is offered in the update
// dialog (with the choice to ignore it).
QCoro::Task<void> offerUpdateOnStart(platform::Ref ref);
