#pragma once

#include <QString>
#include <exception>

// The one text form of any error, for log lines, crash headlines and the presenter's detail: the app's own error
// types (failures, HTTP errors, core call errors) by their toString(), everything else as platform::Error::message()
// gives it.
QString errorText(const std::exception_ptr& error);

// A failure the app meets in normal use and presents to the user: a failure marked expected, an HTTP request error
// (network), a core call error, or an unexpected failure wrapping one of those. Logged without a stack trace.
bool isExpectedError(const std::exception_ptr& error);

// errorText, but an expected error wrapped in an unexpected failure as the wrapped error's text, without the
// failure's stack trace.
QString logErrorText(const std::exception_ptr& error);
