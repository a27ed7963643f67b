/*
 * Writes crash texts to one folder and keeps their number small. Nothing is written until open has
 * succeeded. record compares a text with the last one apart from the time, finds a free file name,
 * writes the file and then prunes, relying on names that sort by time.
 */
#include "core/logger/app_crash_store.h"

#include "core/utils/owner_only.h"
#include "files/atomic_file.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

using std::chrono::milliseconds;

// The text without its "time: " part: two crashes that differ only in when they happened are the same crash.
QString withoutTime(const QString& text) {
    const qsizetype start = text.indexOf(u"\n\ntime: ");
    if (start < 0)
        return text;
    // The search starts after the blank line that opens the time part, or it would find that one.
    // "a\n\ntime: T\n\nb" becomes "a\n\nb".
    const qsizetype end = text.indexOf(u"\n\n", start + 2);
    return end < 0 ? text.left(start) : text.left(start) + text.mid(end);
}

QDateTime utcOf(LogInstant time) {
    const auto millis = std::chrono::floor<milliseconds>(time);
    return QDateTime::fromMSecsSinceEpoch(millis.time_since_epoch().count(), Qt::UTC);
}

} // namespace

QString utcIsoTextOf(LogInstant time) {
    // floor rounds down for times before 1970 too, so the rest is never negative.
    const auto subMillis = (time - std::chrono::floor<milliseconds>(time)).count();
    QString text = utcOf(time).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (subMillis != 0)
        text += QStringLiteral("%1").arg(subMillis, 3, 10, QLatin1Char('0'));
    return text % u'Z';
}

AppCrashStore::AppCrashStore(std::function<LogInstant()> now)
    : now_(std::move(now)) {}

bool AppCrashStore::open(const QString& workingDir) {
    // Cleared first, so a failed second open leaves the store closed.
    folder_.reset();
    const QString folder = QDir(workingDir).filePath(QStringLiteral("app_crashes"));
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return false;
    folder_ = folder;
    return true;
}

QString AppCrashStore::crashText(const QString& headline, const std::optional<platform::StackTrace>& stackTrace) const {
    const QString trace = stackTrace ? stackTrace->toString() : QStringLiteral("(no stack trace)");
    return headline % u"\n\ntime: " % utcIsoTextOf(now_()) % u"\n\n" % trace % u'\n';
}

QString AppCrashStore::fileNameFor(LogInstant time) {
    // The first 23 characters end with the milliseconds. Windows forbids colons in file names, so
    // 12:30:05.678 becomes 12-30-05-678.
    QString stamp = utcIsoTextOf(time).left(23);
    stamp.replace(u':', u'-').replace(u'.', u'-');
    return stamp % u"-ui.txt";
}

void AppCrashStore::record(const QString& text) {
    if (!folder_ || recorded_ >= maxPerRun)
        return;
    const QString timeless = withoutTime(text);
    // Only the text just before counts: A, A, B, A gives three files.
    if (lastText_ == timeless)
        return;
    ++recorded_;
    lastText_ = timeless;

    LogInstant time = now_();
    // If the clock stands still or goes back, the time moves one millisecond past the last one, so
    // names keep rising within a run.
    if (lastTime_ && time <= *lastTime_)
        time = *lastTime_ + milliseconds(1);
    const QDir folder(*folder_);
    // Files of earlier runs may already hold the name.
    while (folder.exists(fileNameFor(time)))
        time += milliseconds(1);
    lastTime_ = time;

    // Stack traces and messages may name what the user did: owner only.
    platform::writeFileAtomically(folder.filePath(fileNameFor(time)), text.toUtf8(), ownerOnly);
    prune();
}

void AppCrashStore::prune() const {
    QDir folder(*folder_);
    QStringList paths;
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries)
        paths.append(entry.absoluteFilePath());
    paths.sort();
    // Sorted paths start with the oldest: of 12 files, those at 0 and 1 go.
    for (qsizetype i = 0; i + keptOnDisk < paths.size(); ++i)
        QFile::remove(paths[i]);
}
