#pragma once

#include <QString>
#include <QStringList>
#include <kcore.pb.h>
#include <optional>

// One line of a crash text to name it, and its opening lines to show.
struct CrashExcerpt {
    QString headline;
    QString excerpt;

    bool operator==(const CrashExcerpt&) const = default;
};

// The folder of the client's own crash texts in the working directory.
inline constexpr auto kAppCrashFolder = "app_crashes";
// The source word of reports made from the client's own crash texts.
inline constexpr auto kAppCrashSource = "app_crashes";

// The ".txt" files (no folders, no links) of "app_crashes" in `workingDir`, by full path: oldest first.
QStringList appCrashFiles(const QString& workingDir);

// The crash texts of the kinds "android", "native" and "anr" as reports of the source "app_crashes".
std::vector<kcore::CrashReport> appCrashReports(const QString& workingDir);

// "2025-03-01T08:15:30Z" from a file name beginning "2025-03-01T08-15-30"; empty for a name under 19 characters.
QString crashTimeTextOf(const QString& fileName);

// Whether a name from the core is one path component that stays inside the folder it is looked up in: not empty,
// not "." or "..", without "/" or NUL. A report naming anything else is never read.
bool isSingleComponent(const QString& name);

// The excerpt of a report's crash text, none when there is no readable text. Reads only inside its folder.
std::optional<CrashExcerpt> readCrashExcerpt(const QString& workingDir, const kcore::CrashReport& report);

// The headline and the first 60 lines (at most 3000 characters) of `text` from `start`.
std::optional<CrashExcerpt> excerptOf(const QString& text, qsizetype start = 0);

// Where a core crash text begins: the first line starting "panic: ", "fatal error: ", "runtime: ", "SIG…: " or
// "[signal "; 0 when none does.
qsizetype crashStartOf(const QString& text);
