#pragma once

#include "async/clock.h"
#include "async/error.h"
#include "async/result.h"
#include "core/db/db.h"
#include "core/db/db_restore.h"
#include "core/db/db_salvage.h"
#include "core/logger/logger.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <functional>

// Shows the wipe prompt for the error of the failed open; completes only once the user confirmed the wipe.
using AskWipeDb = std::function<QCoro::Task<void>(platform::Error error)>;
using RestoreSalvage = std::function<QCoro::Task<void>(Db& db, DbSalvage salvage)>;

// The body of the start-up step "database": opens the database of dbProvider with "SELECT 1" and checks every
// page (PRAGMA quick_check); a zero-byte file beside profile files counts as damaged. When that fails, logs why,
// waits for askWipe (for a file another program holds, or a folder in its place, askWipe means "try again" and
// the open is repeated; nothing is wiped), then closes the old connection (3 s at most), drops dbProvider's instance,
// salvages the old file, deletes it (keeping db.broken.sqlite), opens a fresh one and writes the salvage back.
// Fails only when the prompt, the deletion or the fresh "SELECT 1" fails. A restore that fails keeps the copy
// under its own name and leaves a note that profiles were lost (lostProfilesNoticeProvider, on this and every
// later start until dismissed).
QCoro::Task<platform::Unit> openDatabase(platform::ProviderContainer& container, Logger logger,
                                         platform::Clock& clock, AskWipeDb askWipe,
                                         RestoreSalvage restore = restoreSalvage);

// A damaged page met at run time (after the open check passed): logs it, waits for askWipe, then wipes, salvages
// and restores as openDatabase does after its prompt.
QCoro::Task<platform::Unit> recoverDamagedDatabase(platform::ProviderContainer& container, Logger logger,
                                                   platform::Clock& clock, AskWipeDb askWipe, platform::Error damage,
                                                   RestoreSalvage restore = restoreSalvage);
