#pragma once

#include <QDateTime>
#include <QString>
#include <kcore.pb.h>
#include <optional>
#include <vector>

// What is remembered of an offered report: its name, or name "@" time when the core names it by its source.
QString seenKeyOf(const kcore::CrashReport& report);

// The report to offer out of `reports`: the newest crash that is at most 24 hours old (a time that does not parse
// counts as recent) and, when `notBefore` is set, later than it; none when there is no such report or the newest
// one's seen key is `lastSeen`.
std::optional<kcore::CrashReport> reportToOffer(std::vector<kcore::CrashReport> reports, const QDateTime& now,
                                                const std::optional<QDateTime>& notBefore, const QString& lastSeen);

// The ISO-8601 time of a report in UTC; none when it does not parse.
std::optional<QDateTime> crashedAtOf(const kcore::CrashReport& report);
