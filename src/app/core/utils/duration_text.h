#pragma once

#include <QString>

#include <chrono>

// A duration as hours:minutes:seconds with six decimals, the form log lines use: "0:00:02.000000".
QString durationText(std::chrono::microseconds duration);
