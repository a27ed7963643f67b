#include "core/logger/log_file_sink.h"

#include "async/thread_end.h"
#include "core/utils/owner_only.h"
#include "files/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

bool replaceContent(const QString& path, const QByteArray& content, QString* error = nullptr,
                    QFileDevice::Permissions permissions = {}) {
    const auto failure = platform::writeFileAtomically(
        path, content, permissions ? std::optional(permissions) : std::nullopt);
    if (failure && error)
        *error = *failure;
    return !failure;
}

// Keeps at most the last 256 KiB, starting at the first whole line in them, so no line or UTF-8 sequence is cut.
bool cutToTail(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // One byte more than kept: it tells whether the kept part begins right after a line break.
    if (!file.seek(file.size() - LogFileSink::keepBytes - 1))
        return false;
    QByteArray tail = file.readAll();
    file.close();
    if (tail.size() != LogFileSink::keepBytes + 1)
        return false;
    const qsizetype lineBreak = tail.indexOf('\n');
    tail = lineBreak < 0 ? QByteArray() : tail.mid(lineBreak + 1);
    return replaceContent(path, tail, nullptr, ownerOnly);
}

} // namespace

bool LogFileSink::open(const QString& path) {
    path_.reset();
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    if (info.exists() && info.size() > cutAboveBytes && !cutToTail(path))
        return false;
    QFile file(path);
    // Error lines may carry what the user did: owner only from creation, and for a file an older version made.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, ownerOnly))
        return false;
    if (!file.setPermissions(ownerOnly))
        return false;
    file.close();
    path_ = path;
    return true;
}

void LogFileSink::writeLine(const QString& line) const {
    if (!path_)
        return;
    QFile file(*path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(QString(line % u'\n').toUtf8());
    file.flush();
    const bool tooLarge = file.size() > cutAboveBytes;
    file.close();
    // A long run cuts the file as a start would, so it never grows without a bound.
    if (tooLarge)
        cutToTail(*path_);
}

QCoro::Task<void> writeLinesToFile(QString path, QStringList lines) {
    struct Outcome {
        bool written = false;
        QString error;
    };
    auto outcome = std::make_shared<Outcome>();
    QThread* thread = QThread::create([path, lines = std::move(lines), outcome] {
        outcome->written = replaceContent(path, lines.join(u'\n').toUtf8(), &outcome->error);
    });
    // Running out of time leaves the write going by itself, writing only into the shared outcome.
    auto running = platform::startAndAwaitEnd(thread, 60s);
    if (!co_await running)
        throw std::runtime_error("writing the file timed out");
    if (!outcome->written)
        throw std::runtime_error(outcome->error.toStdString());
}
