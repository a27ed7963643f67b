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

// The points of a wipe after which a kill leaves another state on disk: the copy made and the wipe recorded, the
// salvage read, the new database created empty, filled, and renamed into place. A probe is called at each (tests
// stop the wipe there as a kill would).
enum class WipeStep { copied, salvaged, built, filled, inPlace };
using WipeProbe = std::function<void(WipeStep step)>;

// The body of the start-up step "database". A wipe that an earlier start began and a kill cut short is finished
// first, without asking again. Otherwise opens the database of dbProvider with "SELECT 1" and checks every page
// (PRAGMA quick_check); a zero-byte file beside profile files counts as damaged. When that fails, logs why, waits
// for askWipe (for a file another program holds, or a folder in its place, askWipe means "try again" and the open
// is repeated; nothing is wiped), then closes the old connection (3 s at most), drops dbProvider's instance, copies
// the old file aside (db.broken.sqlite, or a numbered copy beside a better earlier one) and records the wipe,
// salvages the copy, builds the new database under its own name, writes the salvage into it and renames it over
// the old file. A copy that cannot be made or a salvage that cannot read stops the wipe with nothing replaced, and
// askWipe is asked again. Fails only when the prompt, the new database or its rename fails (the record then lets
// the next start finish). A restore that fails keeps the copy under its own name and leaves a note that profiles
// were lost (lostProfilesNoticeProvider, on this and every later start until dismissed).
QCoro::Task<platform::Unit> openDatabase(platform::ProviderContainer& container, Logger logger,
                                         platform::Clock& clock, AskWipeDb askWipe,
                                         RestoreSalvage restore = restoreSalvage, WipeProbe probe = {});

// A damaged page met at run time (after the open check passed): logs it, waits for askWipe, then wipes, salvages
// and restores as openDatabase does after its prompt.
QCoro::Task<platform::Unit> recoverDamagedDatabase(platform::ProviderContainer& container, Logger logger,
                                                   platform::Clock& clock, AskWipeDb askWipe, platform::Error damage,
                                                   RestoreSalvage restore = restoreSalvage, WipeProbe probe = {});
