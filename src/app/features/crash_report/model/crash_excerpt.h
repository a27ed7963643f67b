#pragma once

#include <QString>

// What a report shows of a crash: its first meaningful line and the opening lines of its log.
struct CrashExcerpt {
    QString headline;
    QString excerpt;

    bool operator==(const CrashExcerpt&) const = default;
};
