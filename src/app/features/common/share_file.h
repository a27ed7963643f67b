#pragma once

#include "plugins/share_sheet.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

// Offers text as a file to the system's share facility. The file is created exclusively, readable by the user
// only, in a private folder of its own (0700) under the temporary directory, and removed with that folder once the
// facility is done with it. True when the facility reports the file shared.
QCoro::Task<bool> shareTextFile(std::shared_ptr<platform::ShareSheet> sheet, QString text, QString fileName);
