#pragma once

#include <QString>

// Hides the middle of an address for display: "1.2.3.4" -> "1.*.*.4", "2001:db8::1" -> "2001:***::*";
// anything else "*.*.*.*".
QString obscureIp(const QString& address);
