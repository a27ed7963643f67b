#include "core/logger/log_file_sink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <chrono>
#include <memory>
#include <qcoro/qcorothread.h>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

bool replaceContent(const QString& path, const QByteArray& content, QString* error = nullptr) {
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
    if (!written && error)
        *error = file.errorString();
    return written;
}

bool cutToTail(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (!file.seek(file.size() - LogFileSink::keepBytes))
        return false;
    const QByteArray tail = file.readAll();
    file.close();
    return tail.size() == LogFileSink::keepBytes && replaceContent(path, tail);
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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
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
    thread->start();
    const bool finished = co_await qCoro(thread).waitForFinished(60s);
    if (!finished) {
        // The write goes on by itself and writes only into the shared outcome; the thread frees itself.
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        if (thread->isFinished())
            thread->deleteLater();
        throw std::runtime_error("writing the file timed out");
    }
    delete thread;
    if (!outcome->written)
        throw std::runtime_error(outcome->error.toStdString());
}
