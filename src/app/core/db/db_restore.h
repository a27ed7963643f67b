#pragma once

#include "core/db/db.h"
#include "core/db/db_salvage.h"

#include <QCoro/QCoroTask>

// Writes a salvage into the freshly opened database in one transaction: every profile row, then every per-app
// row, each INSERT OR REPLACE, so a later row with the key of an earlier one replaces it. Rows go straight into
// the tables: names are not made unique and the active row is the one the salvage chose. All or nothing.
QCoro::Task<void> restoreSalvage(Db& db, DbSalvage salvage);
