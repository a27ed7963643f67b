#pragma once

#include <QString>
#include <exception>

// The one text form of any error, for log lines, crash headlines and the presenter's detail: the app's own error
// types (failures, HTTP errors, core call errors) by their toString(), everything else as platform::Error::message()
// gives it.
QString errorText(const std::exception_ptr& error);
