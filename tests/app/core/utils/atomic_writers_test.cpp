// Every writer that replaces a file whole, against a disk that refuses the write: each one fails and the old file
// stays as it was, with no temporary file left beside it. Before, QSaveFile's buffered writes failed only in the
// flush inside commit(), which still renamed the short file over the old one and answered success.

#include "core/db/db_files.h"
#include "core/logger/app_crash_store.h"
#include "core/preferences/json_file_key_value_store.h"
#include "core/utils/export_files.h"
#include "features/profile/data/profile_text_file.h"

#include "disk_faults.h"
#include "task_probe.h"
#include "temp_dir.h"
#include "wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using Snapshot = std::map<QString, QByteArray>;

// Every file under the folder with its content.
Snapshot snapshot(const QString& folder) {
    Snapshot files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        files[it.filePath()] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    return files;
}

void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Writes `bytes` over `path` the way the app does; answers whether the writer said it succeeded.
struct Writer {
    const char* name;
    std::function<bool(const QString& path, const QByteArray& bytes)> write;
};

bool succeeds(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Copies the bytes from a file made before the disk refuses (a size limit holds for every file of the process).
bool copiedFrom(const QString& path, const QByteArray& bytes, const std::function<void(QString, QString)>& copy) {
    static QTemporaryDir sources;
    static std::map<QByteArray, QString> made;
    auto found = made.find(bytes);
    if (found == made.end()) {
        const QString source = sources.filePath(QString::number(made.size()));
        QFile file(source);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        found = made.emplace(bytes, source).first;
    }
    return succeeds([&] { copy(found->second, path); });
}

const std::vector<Writer>& writers() {
    static const std::vector<Writer> all{
        {"preferences",
         [](const QString& path, const QByteArray& bytes) {
             const auto store = JsonFileKeyValueStore::open(path);
             const auto stored = testsupport::probe(store->set(QStringLiteral("a"), QString::fromLatin1(bytes)));
             EXPECT_TRUE(testsupport::waitUntil([&] { return stored->done; }));
             return stored->value.value_or(false) && store->get(QStringLiteral("a")).has_value();
         }},
        {"profile file", [](const QString& path, const QByteArray& bytes) {
             return succeeds([&] { writeProfileBytes(path, bytes); });
         }},
        {"export", [](const QString& path, const QByteArray& bytes) {
             return succeeds([&] { export_files::write(path, bytes, true); });
         }},
        {"copy to a chosen file", [](const QString& path, const QByteArray& bytes) {
             return copiedFrom(path, bytes, [](QString from, QString to) { export_files::copy(from, to); });
         }},
        {"database copy", [](const QString& path, const QByteArray& bytes) {
             return copiedFrom(path, bytes, [](QString from, QString to) {
                 if (!DbFiles::copyPrivately(from, to))
                     throw std::runtime_error("not copied");
             });
         }},
        {"crash text", [](const QString& path, const QByteArray& bytes) {
             AppCrashStore store([] { return LogInstant(std::chrono::microseconds(1'700'000'000'000'000)); });
             if (!store.open(QFileInfo(path).absolutePath()))
                 return false;
             store.record(QString::fromLatin1(bytes));
             return !QDir(*store.folder()).entryList(QDir::Files).isEmpty();
         }},
    };
    return all;
}

struct Fault {
    const char* name;
    // Makes the disk of `folder` refuse writes; false where this machine cannot (no root for a mount).
    std::function<bool(const QString& folder)> arm;
};

TEST(AtomicWriters, EveryWriterFailsOnARefusingDiskAndKeepsTheOldFile) {
    std::optional<testsupport::FileSizeLimit> limit;
    std::optional<testsupport::SmallTmpfs> tmpfs;
    const std::vector<Fault> faults{
        {"file size limit", [&](const QString&) { return limit.emplace(64).active(); }},
        {"full tmpfs", [&](const QString&) { return tmpfs->mounted() && (tmpfs->fill(), true); }},
        {"read-only tmpfs", [&](const QString&) { return tmpfs->mounted() && tmpfs->makeReadOnly(); }},
    };
    const QByteArray old = R"({"a": "old"})";
    const QByteArray next(8192, 'n');
    // The copies' source is made while the disk still takes it.
    copiedFrom(QDir::temp().filePath(QStringLiteral("unused")), next, [](QString, QString) {});
    int armed = 0;
    for (const auto& fault : faults) {
        for (const auto& writer : writers()) {
            SCOPED_TRACE(std::string(fault.name) + ", " + writer.name);
            QTemporaryDir dir = testsupport::makeTempDir();
            const QString folder = dir.filePath(QStringLiteral("disk"));
            tmpfs.emplace(folder, 64);
            // The crash texts have their own folder, made before the disk refuses.
            QDir().mkpath(folder + QStringLiteral("/app_crashes"));
            const QString path = folder + QStringLiteral("/target.json");
            put(path, old);
            if (!fault.arm(folder)) {
                tmpfs.reset();
                continue;
            }
            ++armed;
            const Snapshot before = snapshot(folder);
            const bool claimed = writer.write(path, next);
            limit.reset();
            EXPECT_FALSE(claimed);
            EXPECT_EQ(snapshot(folder), before);
            tmpfs.reset();
        }
    }
    EXPECT_GE(armed, int(writers().size())) << "the file size limit works for every user";
}

} // namespace
