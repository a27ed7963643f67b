#pragma once

#include <QString>

#include <functional>
#include <vector>

// Log lines of work on the database's worker thread: kept with the statement's results and written on the GUI
// thread when the results arrive there, so no logging happens off the GUI thread.
namespace DbDeferredLog {

// A warning for the infrastructure logger named "infra." + loggerName.
void warning(const QString& loggerName, const QString& message);

// The lines recorded on this thread since the last take, as calls to make on the GUI thread.
std::vector<std::function<void()>> take();

} // namespace DbDeferredLog
