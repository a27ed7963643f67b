#pragma once

#include <QString>
#include <exception>

// The description of a caught error as set-up results show it after their prefix: a gRPC failure in its text form,
// any other exception by its message.
QString describeError(const std::exception_ptr& error);
