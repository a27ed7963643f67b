#pragma once

#include "core/logger/logger.h"
#include "core/preferences/memory_key_value_store.h"

#include <QHash>
#include <QMap>
#include <functional>
#include <memory>
#include <string>

// The key-value store kept in a JSON file (0600). The file is read once when opened. A change shows in memory at
// once; the file is then rewritten atomically on the store's own writer thread, changes in the order they were made,
// and the change answers once its write ended: a refused write restores what the file holds for its keys (unless a
// newer change of a key is on its way) and answers false. Each write merges its changes into the file as it is on
// the disk at that moment, so another instance's changes of other keys are kept. Writes hold an advisory lock on
// "preferences.json.lock" (platform::LockFile), which a killed writer does not keep; the temporary copies killed
// writes left beside the file are removed at open.
class JsonFileKeyValueStore final : public MemoryKeyValueStore {
public:
    // Where a damaged file is moved and a file set aside is copied: "preferences.broken.json" beside it, or when that
    // holds an earlier copy, the first free "preferences.broken-<n>.json" (n from 2): no copy replaces another.
    static QString asidePath(const QString& path);

    // A missing file is an empty store. A file that cannot be read throws PreferencesFileUnreadable; a damaged one
    // (not a JSON object, too large or too deep) throws DamagedPreferencesFile, leaving the file as it is. An
    // existing file is made private to the owner.
    static std::shared_ptr<JsonFileKeyValueStore> open(const QString& path);
    ~JsonFileKeyValueStore() override;

    const QString& path() const { return path_; }
    // Where the file was moved at open because it was damaged; empty when it was not.
    const QString& damagedCopy() const { return damagedCopy_; }
    void setDamagedCopy(QString copy) { damagedCopy_ = std::move(copy); }
    // Changes whose write has not answered yet.
    int pendingWrites() const { return pendingWrites_; }
    // Why the latest write failed, with the file and the system's reason; empty while none has.
    const QString& lastFailure() const { return lastFailure_; }
    // Told on this thread of every refused write, and whether another instance kept the file locked meanwhile.
    void setRefusalListener(std::function<void(bool locked)> listener) { refusalListener_ = std::move(listener); }

    // One atomic file write for all the changes.
    QCoro::Task<bool> apply(QList<StoredChange> changes) override;
    // Copies the file aside first; when that fails nothing is cleared and the answer is false.
    QCoro::Task<bool> clear() override;
    QCoro::Task<QString> setAsideUntilChanged() override;
    QCoro::Task<QString> keepCopy() override;

    struct Lane;

private:
    JsonFileKeyValueStore(QString path, QMap<QString, StoredValue> values, std::string stored);

    struct Copy {
        // Where the copy went; empty when there was no file.
        QString path;
        std::optional<QString> failure;
    };
    // Copies the file to asidePath().
    QCoro::Task<Copy> copyAside();
    // Shows `next` and stores it: merged into the file as it is (changed keys only), or whole when `whole`.
    QCoro::Task<bool> store(QMap<QString, StoredValue> next, QList<StoredChange> changes, bool whole);

    QString path_;
    std::shared_ptr<Lane> lane_;
    // The generation of each key's latest change: a failed write restores only keys no newer change has touched.
    QHash<QString, quint64> generations_;
    quint64 generation_ = 0;
    // Set aside: the next changes replace the file whole, until one of them was stored.
    bool replaceWhole_ = false;
    int pendingWrites_ = 0;
    QString lastFailure_;
    std::function<void(bool locked)> refusalListener_;
    QString damagedCopy_;
    Logger log_;
};

// A preferences file whose content cannot be taken as preferences.
class DamagedPreferencesFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A preferences file that cannot be read at all (a folder in its place, no permission); the message is a sentence
// for the user.
class PreferencesFileUnreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
