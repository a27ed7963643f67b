/*
 * Does blocking file work on the thread pool, so that the awaiting coroutine does not hold up its
 * thread. Each function packs its arguments by value into a lambda, runs it through offThread and
 * awaits it; an error thrown in the lambda comes out of the await. The sweep is the exception in
 * that it reports what it removed and passes over what it could not.
 */
#include "features/profile/data/profile_files.h"

#include "async/off_thread.h"
#include "core/utils/text_decoding.h"
#include "files/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace {

// Taken when the library loads, at the start of the process.
const QDateTime processStart = QDateTime::currentDateTimeUtc();

std::runtime_error fileError(const QString& what, const QString& path, const QString& reason) {
    const QString text = what + QStringLiteral(" [") + path + QStringLiteral("]: ") + reason;
    return std::runtime_error(text.toStdString());
}

} // namespace

namespace ProfileFiles {

QCoro::Task<void> ensureDirectory(QString path) {
    auto work = [path] {
        // mkpath also succeeds when the folder already exists, so repeated calls do no harm.
        if (!QDir().mkpath(path))
            throw fileError(QStringLiteral("can not create folder"), path, QStringLiteral("mkpath failed"));
    };
    auto running = platform::offThread(std::move(work));
    co_await running;
}

QCoro::Task<void> writeText(QString path, QString content) {
    auto work = [path, content] {
        const auto failure =
            platform::writeFileAtomically(path, content.toUtf8(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (failure)
            throw fileError(QStringLiteral("can not write"), path, *failure);
    };
    auto running = platform::offThread(std::move(work));
    co_await running;
}

QCoro::Task<QString> readText(QString path) {
    auto work = [path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw fileError(QStringLiteral("can not read"), path, file.errorString());
        return decodeTextBytes(file.readAll());
    };
    auto running = platform::offThread(std::move(work));
    co_return co_await running;
}

QCoro::Task<void> remove(QString path) {
    auto work = [path] {
        QFile file(path);
        if (!file.exists())
            return;
        // The file may vanish between the first check and the removal. That fails the call but
        // reaches the goal, so only a file still present is an error.
        if (!file.remove() && QFileInfo::exists(path))
            throw fileError(QStringLiteral("can not delete"), path, file.errorString());
    };
    auto running = platform::offThread(std::move(work));
    co_await running;
}

QDateTime runStarted() {
    return processStart;
}

QCoro::Task<QStringList> sweep(QString directory, QSet<QString> storedIds, QDateTime olderThan,
                               std::optional<QDateTime> orphansSince) {
    auto work = [directory, storedIds, olderThan, orphansSince] {
        QStringList removed;
        const QDir folder(directory);
        // Hidden files are asked for as well, otherwise a name with a leading dot would be missed
        // on Unix.
        const auto entries = folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden);
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            const bool temporary = name.endsWith(QLatin1String(".tmp.json"));
            // Only a finished profile has to pass these tests; chopped(5) drops ".json", so
            // "abc.json" is looked up as "abc". It is kept when no orphansSince is given, when its
            // id is stored, or when it was written before orphansSince.
            if (!temporary && (!orphansSince || storedIds.contains(name.chopped(5)) ||
                               entry.lastModified() < *orphansSince))
                continue;
            // This limit holds for temporary files too, and spares those an operation may still be
            // writing when the caller passes the start of the run. A time equal to olderThan keeps
            // the file.
            if (entry.lastModified() >= olderThan)
                continue;
            // A file that can not be removed is just left out of the answer and does not stop the
            // sweep.
            if (QFile::remove(entry.absoluteFilePath()))
                removed << name;
        }
        return removed;
    };
    auto running = platform::offThread(std::move(work));
    co_return co_await running;
}

} // namespace ProfileFiles
