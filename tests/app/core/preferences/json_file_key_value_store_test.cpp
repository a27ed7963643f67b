/*
 * Runs the JSON preferences store on real files in a temporary folder and compares what it holds
 * in memory with what a second open of the same path reads. A change shows in memory at once, is
 * written by a writer thread and answers with a task; false means it was refused and memory went
 * back. The faults are real ones: a file in place of the folder, a limit on file size, a lock held
 * elsewhere. The later tests go up to the providers above the store, which move a damaged file
 * aside, and to the sentence a user gets when a change is refused.
 */
#include "../../../platform/state/state_test_support.h"
#include "core/localization/translations_provider.h"
#include "core/logger/logger.h"
#include "core/notification/app_scaffold_messenger_key.h"
#include "core/preferences/preferences.h"
#include "core/preferences/preferences_notice.h"
#include "core/preferences/json_file_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "disk_faults.h"
#include "files/lock_file.h"
#include "temp_dir.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// A file that can't be opened gives the same empty array as an empty file, so tests that need the
// difference ask QFile::exists.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT leaves only this helper: the test is marked as failed but its next lines
    // still run.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Records of the given logger prefix while alive.
struct LoggedRecords {
    // The listener captures this, so the object has to stay where it was built.
    explicit LoggedRecords(QString prefix)
        : subscription(processLogRoot().listen([this, prefix = std::move(prefix)](const LogRecord& record) {
            if (record.loggerName.startsWith(prefix))
                records.push_back(record);
        })) {}
    // Declared before the subscription so that the list exists before the first record can come in
    // and outlives the listener at the end.
    std::vector<LogRecord> records;
    platform::Subscription subscription;
};

// Waits for the store's writer thread.
bool done(QCoro::Task<bool> task) {
    const auto probe = statetest::probe(std::move(task));
    EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
    // A task that ended without a value, by an exception for instance, answers false as well.
    return probe->value.value_or(false);
}

class JsonFileKeyValueStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir = testsupport::makeTempDir();
    // The config folder does not exist yet: writeFile or the store's first write makes it.
    QString path = dir.filePath(QStringLiteral("config/preferences.json"));
};

TEST_F(JsonFileKeyValueStoreTest, KindsSurviveAReopen) {
    auto store = JsonFileKeyValueStore::open(path);
    EXPECT_TRUE(store->keys().isEmpty());
    ASSERT_TRUE(done(store->set("text", QStringLiteral("a;b"))));
    ASSERT_TRUE(done(store->set("flag", true)));
    // The integer 2 and the ratio 2.0 are equal as numbers but different kinds, and the file has
    // to keep them apart.
    ASSERT_TRUE(done(store->set("count", qint64{2})));
    ASSERT_TRUE(done(store->set("ratio", 2.0)));
    ASSERT_TRUE(done(store->set("list", QStringList{"x", "y"})));
    // Stored as false on purpose: after the removal the key must be missing, which is not the same
    // as holding false.
    ASSERT_TRUE(done(store->set("gone", false)));
    ASSERT_TRUE(done(store->remove("gone")));

    const auto reopened = JsonFileKeyValueStore::open(path);
    EXPECT_EQ(reopened->values(), store->values());
    EXPECT_EQ(reopened->get("count"), StoredValue(qint64{2}));
    EXPECT_EQ(reopened->get("ratio"), StoredValue(2.0));
    EXPECT_FALSE(reopened->get("gone").has_value());
}

TEST_F(JsonFileKeyValueStoreTest, FileIsPrivateToTheOwner) {
    auto store = JsonFileKeyValueStore::open(path);
    ASSERT_TRUE(done(store->set("lan_sharing_password", QStringLiteral("secret"))));
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // No bit left under the mask means that group and others have no right at all to the file.
    EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions());
}

TEST_F(JsonFileKeyValueStoreTest, ClearEmptiesTheFile) {
    auto store = JsonFileKeyValueStore::open(path);
    ASSERT_TRUE(done(store->set("a", true)));
    ASSERT_TRUE(done(store->clear()));
    EXPECT_TRUE(JsonFileKeyValueStore::open(path)->keys().isEmpty());
}

TEST_F(JsonFileKeyValueStoreTest, MalformedFileFailsAndIsLeftAlone) {
    QFile file(dir.filePath(QStringLiteral("broken.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Cut off in the middle of "true", as a half-written file would be.
    file.write("{\"a\": tru");
    file.close();

    // The store itself only throws. Moving the file aside is left to the provider that opens it,
    // so the bytes must still be there afterwards.
    EXPECT_THROW(JsonFileKeyValueStore::open(file.fileName()), std::runtime_error);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{\"a\": tru"));
}

TEST_F(JsonFileKeyValueStoreTest, FailedWriteAnswersFalseAndKeepsMemoryAsOnDisk) {
    QFile blocker(dir.filePath(QStringLiteral("config")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();

    // Opening still works, because a file that can't be found counts as an empty store; only the
    // write meets the blocked folder.
    auto store = JsonFileKeyValueStore::open(path);
    EXPECT_FALSE(done(store->set("a", true)));
    EXPECT_FALSE(store->get("a").has_value());
}

TEST_F(JsonFileKeyValueStoreTest, ABatchOfChangesIsStoredWholeOrNotAtAll) {
    const QByteArray before = R"({"object": {"a": 1}, "text": "x", "gone": true})";
    writeFile(path, before);
    auto store = JsonFileKeyValueStore::open(path);
    // One change of each sort: a new value, a removal (nullopt) and a number in place of an
    // object, a kind the store can't hold as a value.
    const QList<StoredChange> changes{{"text", QStringLiteral("y")}, {"gone", std::nullopt}, {"object", qint64{2}}};

    // A file where the folder should be: the write fails.
    const QString folder = dir.filePath(QStringLiteral("config"));
    // Moved away rather than deleted, so that the untouched original can be put back and compared
    // byte for byte.
    ASSERT_TRUE(QDir().rename(folder, dir.filePath(QStringLiteral("away"))));
    writeFile(folder, "not a folder");
    EXPECT_FALSE(done(store->apply(changes)));
    // "object" is in the file but not in values(), neither before the batch nor after its failure.
    EXPECT_EQ(store->values(), (QMap<QString, StoredValue>{{"text", QStringLiteral("x")}, {"gone", true}}));
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(dir.filePath(QStringLiteral("away")), folder));
    EXPECT_EQ(contentOf(path), before);

    // The foreign value went back with the failure, so it is still written as it was until its key changes.
    ASSERT_TRUE(done(store->set("text", QStringLiteral("z"))));
    EXPECT_EQ(nlohmann::ordered_json::parse(contentOf(path).toStdString())["object"],
              nlohmann::ordered_json::parse(R"({"a": 1})"));

    ASSERT_TRUE(done(store->apply(changes)));
    EXPECT_EQ(JsonFileKeyValueStore::open(path)->values(),
              (QMap<QString, StoredValue>{{"text", QStringLiteral("y")}, {"object", qint64{2}}}));
    // Checked in the file itself, since values() would not list a key kept only as a foreign
    // value.
    EXPECT_FALSE(nlohmann::ordered_json::parse(contentOf(path).toStdString()).contains("gone"));
}

TEST_F(JsonFileKeyValueStoreTest, ValuesOfUnkeptKindsSurviveWritesUntilTheirKeyChanges) {
    writeFile(path, R"({"object": {"a": [1, {"b": null}]}, "nothing": null, "mixed": [1, "a"], "text": "x"})");
    // Made before the store, because the warning comes during open.
    LoggedRecords logged(QStringLiteral("infra.JsonFileKeyValueStore"));
    auto store = JsonFileKeyValueStore::open(path);
    EXPECT_EQ(store->keys(), QStringList{"text"});
    // One warning names all three keys, in alphabetical order and not in that of the file.
    ASSERT_EQ(logged.records.size(), 1u);
    EXPECT_EQ(logged.records[0].level, LoggingLevel::warning);
    EXPECT_TRUE(logged.records[0].message.contains(QStringLiteral("[mixed, nothing, object]")));

    // A write of another key rewrites the file, and the values the store can't represent must come
    // through with their nesting intact.
    ASSERT_TRUE(done(store->set("text", QStringLiteral("y"))));
    auto written = nlohmann::ordered_json::parse(contentOf(path).toStdString());
    EXPECT_EQ(written["object"], nlohmann::ordered_json::parse(R"({"a": [1, {"b": null}]})"));
    EXPECT_TRUE(written["nothing"].is_null());
    EXPECT_EQ(written["mixed"], nlohmann::ordered_json::parse(R"([1, "a"])"));
    EXPECT_EQ(written["text"], "y");

    // Setting or removing such a key by name ends its keeping, even though keys() never listed it.
    ASSERT_TRUE(done(store->set("mixed", true)));
    ASSERT_TRUE(done(store->remove("nothing")));
    written = nlohmann::ordered_json::parse(contentOf(path).toStdString());
    EXPECT_EQ(written["mixed"], true);
    EXPECT_FALSE(written.contains("nothing"));
    ASSERT_TRUE(done(store->clear()));
    // "object" had survived until here; clear drops the kept foreign values along with the rest.
    EXPECT_EQ(nlohmann::ordered_json::parse(contentOf(path).toStdString()), nlohmann::ordered_json::object());
}

TEST_F(JsonFileKeyValueStoreTest, AnExistingFileIsMadePrivateOnOpen) {
    writeFile(path, R"({"lan_sharing_password": "secret"})");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ReadOther));
    // The store is dropped at once: opening alone must take the rights away, without waiting for a
    // first write.
    JsonFileKeyValueStore::open(path);
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions());
}

TEST_F(JsonFileKeyValueStoreTest, AFailedWriteIsLogged) {
    writeFile(dir.filePath(QStringLiteral("config")), "a file where the folder should be");
    LoggedRecords logged(QStringLiteral("infra.JsonFileKeyValueStore"));
    auto store = JsonFileKeyValueStore::open(path);
    EXPECT_FALSE(done(store->set("a", true)));
    // Exactly one record: the missing file at open is no reason for a warning, only the failed
    // write is.
    ASSERT_EQ(logged.records.size(), 1u);
    EXPECT_EQ(logged.records[0].level, LoggingLevel::warning);
    EXPECT_TRUE(logged.records[0].message.startsWith(QStringLiteral("error writing preferences to ") + path));
}

TEST_F(JsonFileKeyValueStoreTest, ClearCopiesTheFileAsideFirst) {
    auto store = JsonFileKeyValueStore::open(path);
    ASSERT_TRUE(done(store->set("a", true)));
    // Taken before the clear, as the copy must hold the bytes from before it.
    const QByteArray before = contentOf(path);
    ASSERT_TRUE(done(store->clear()));
    EXPECT_EQ(contentOf(dir.filePath(QStringLiteral("config/preferences.broken.json"))), before);
    EXPECT_TRUE(JsonFileKeyValueStore::open(path)->keys().isEmpty());
}

TEST_F(JsonFileKeyValueStoreTest, ClearKeepsEverythingWhenTheCopyFails) {
    auto store = JsonFileKeyValueStore::open(path);
    ASSERT_TRUE(done(store->set("a", true)));
    {
        // Four bytes are fewer than the stored object needs, so the copy fails, and clear must
        // then stop before it touches the original.
        testsupport::FileSizeLimit limit(4); // the disk takes no copy
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(done(store->clear()));
    }
    EXPECT_TRUE(store->get("a").has_value());
    // Read after the limit is lifted, to show that the disk kept the value as well as memory.
    EXPECT_TRUE(JsonFileKeyValueStore::open(path)->get("a").has_value());
}

TEST_F(JsonFileKeyValueStoreTest, DeeplyNestedFileIsDamageNotACrash) {
    // The brackets are balanced, so the text is valid JSON and its depth alone has to be reported
    // as damage instead of exhausting the stack.
    writeFile(path, QByteArray("{\"a\": ") + QByteArray(100'000, '[') + QByteArray(100'000, ']') + '}');
    EXPECT_THROW(JsonFileKeyValueStore::open(path), DamagedPreferencesFile);
}

} // namespace

namespace {

// Each damaged file goes beside the copies of earlier ones, never over them.
TEST_F(JsonFileKeyValueStoreTest, DamagedFileIsMovedAsideAndTheRunStartsWithDefaults) {
    // Three sorts of damage: text that breaks off, valid JSON whose root is not an object, and
    // nesting too deep that is never closed.
    const QByteArray damaged[] = {"{\"a\": tru", "[]", QByteArray(100'000, '{')};
    const QString copies[] = {"config/preferences.broken.json", "config/preferences.broken-2.json",
                              "config/preferences.broken-3.json"};
    for (int i = 0; i < 3; ++i) {
        const QByteArray& bytes = damaged[i];
        writeFile(path, bytes);
        LoggedRecords logged(QStringLiteral("app.preferences"));
        // A new container each time plays a new start of the program, with only the files carried
        // over.
        platform::ProviderContainer container({platform::overrideWithValue(preferencesFileProvider, path)});
        const auto store = statetest::probe(container.future(sharedPreferencesProvider));
        ASSERT_TRUE(store->value.has_value()) << bytes.left(20).toStdString();
        EXPECT_TRUE((*store->value)->keys().isEmpty());
        // The third round checks all three copies, so a later move that wrote over an earlier copy
        // would be caught.
        for (int earlier = 0; earlier <= i; ++earlier)
            EXPECT_EQ(contentOf(dir.filePath(copies[earlier])), damaged[earlier]) << earlier;
        // Starting with defaults writes nothing: the file comes back only with the first change.
        EXPECT_FALSE(QFile::exists(path));
        ASSERT_FALSE(logged.records.empty());
        EXPECT_EQ(logged.records.back().level, LoggingLevel::warning);
        EXPECT_TRUE(logged.records.back().message.startsWith(QStringLiteral("damaged preferences moved to ")));
        // The new store must be usable for writing right after the move. The file this makes is
        // damaged again by the next round.
        EXPECT_TRUE(done((*store->value)->set("a", true)));
        EXPECT_TRUE(JsonFileKeyValueStore::open(path)->get("a").has_value());
    }
}

TEST_F(JsonFileKeyValueStoreTest, SharedPreferencesOpenTheFileOrFailLoudly) {
    std::vector<LogRecord> records;
    const auto subscription = processLogRoot().listen([&](const LogRecord& record) {
        if (record.loggerName == QStringLiteral("app.preferences"))
            records.push_back(record);
    });
    {
        platform::ProviderContainer container({platform::overrideWithValue(preferencesFileProvider, path)});
        const auto store = statetest::probe(container.future(sharedPreferencesProvider));
        ASSERT_TRUE(store->value.has_value());
        EXPECT_TRUE(done((*store->value)->set("a", true)));
        EXPECT_TRUE(JsonFileKeyValueStore::open(path)->get("a").has_value());
    }
    // A file that cannot be read at all (here a folder in its place) is no damage to move aside.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));

    platform::ProviderContainer container({platform::overrideWithValue(preferencesFileProvider, path)});
    const auto store = statetest::probe(container.future(sharedPreferencesProvider));
    // Unlike damage, this must reach the caller as an exception and be logged as severe: there are
    // no defaults to start with, as the settings may be intact but out of reach.
    EXPECT_TRUE(store->exception);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().level, LoggingLevel::severe);
    EXPECT_EQ(records.back().message, QStringLiteral("error initializing preferences"));
}

} // namespace

namespace {

TEST_F(JsonFileKeyValueStoreTest, TwoStoresOnOneFileKeepEachOthersChanges) {
    writeFile(path, R"({"theme_mode": "dark", "locale": "en"})");
    auto first = JsonFileKeyValueStore::open(path);
    auto second = JsonFileKeyValueStore::open(path);
    // The second store still has "dark" in memory from its open. Were it to write everything it
    // holds, its change of "locale" would bring "dark" back, so a write has to put only its own
    // change into what the file has now.
    ASSERT_TRUE(done(first->set("theme_mode", QStringLiteral("light"))));
    ASSERT_TRUE(done(second->set("locale", QStringLiteral("fa"))));
    // The key was never there: removing it succeeds and changes nothing.
    ASSERT_TRUE(done(second->remove("started_by_user")));

    const auto reopened = JsonFileKeyValueStore::open(path);
    EXPECT_EQ(reopened->values(), (QMap<QString, StoredValue>{{"theme_mode", QStringLiteral("light")},
                                                              {"locale", QStringLiteral("fa")}}));
}

TEST_F(JsonFileKeyValueStoreTest, AChangeShowsAtOnceIsStoredInOrderAndARefusedOneComesBack) {
    writeFile(path, R"({"a": "old"})");
    auto store = JsonFileKeyValueStore::open(path);
    std::vector<std::shared_ptr<testsupport::TaskProbe<bool>>> writes;
    for (int i = 1; i <= 20; ++i) {
        // The tasks are kept but not waited for, so up to twenty writes are under way together
        // while memory already shows the newest.
        writes.push_back(statetest::probe(store->set("a", QString::number(i))));
        EXPECT_EQ(store->get("a"), StoredValue(QString::number(i))) << "shown before it is stored";
    }
    // Waiting for the last is enough, because the writes are stored in order.
    ASSERT_TRUE(testsupport::waitUntil([&] { return writes.back()->done; }));
    EXPECT_EQ(JsonFileKeyValueStore::open(path)->get("a"), StoredValue(QStringLiteral("20")));

    std::shared_ptr<testsupport::TaskProbe<bool>> refused;
    {
        testsupport::FileSizeLimit limit(4); // the disk takes no whole file now
        ASSERT_TRUE(limit.active());
        // Not checked here that "lost" shows: the writer may already have refused it when the set awaits its answer,
        // and the value then goes back before the set returns.
        refused = statetest::probe(store->set("a", QStringLiteral("lost")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return refused->done; }));
    }
    // Compared with an optional, so that a task that threw, and has no value, does not pass for a
    // refusal.
    EXPECT_EQ(refused->value, std::optional(false));
    EXPECT_EQ(store->get("a"), StoredValue(QStringLiteral("20"))) << "back to what the file holds";
    // The reason names the file, so it can be reported without other context.
    EXPECT_TRUE(store->lastFailure().contains(path)) << store->lastFailure().toStdString();
    EXPECT_EQ(JsonFileKeyValueStore::open(path)->get("a"), StoredValue(QStringLiteral("20")));
}

TEST_F(JsonFileKeyValueStoreTest, SetAsideKeepsTheFileUntilASettingChangesThenReplacesItWhole) {
    const QByteArray before = R"({"intro_completed": true, "lan_sharing_password": "secret"})";
    writeFile(path, before);
    auto store = JsonFileKeyValueStore::open(path);
    // Probed directly because done() takes only tasks of bool, while this one answers with the
    // path of the copy.
    const auto aside = statetest::probe(store->setAsideUntilChanged());
    ASSERT_TRUE(testsupport::waitUntil([&] { return aside->done; }));
    ASSERT_EQ(aside->value, std::optional(dir.filePath(QStringLiteral("config/preferences.broken.json"))));
    EXPECT_EQ(contentOf(*aside->value), before);
    // Memory is emptied at once although the file still has both keys: for now the two differ on
    // purpose.
    EXPECT_TRUE(store->keys().isEmpty());
    EXPECT_EQ(contentOf(path), before) << "not overwritten with defaults by merely starting";

    // An ordinary write would merge into the file and bring the two old keys back; the first write
    // after setting aside replaces it whole, leaving "theme_mode" alone.
    ASSERT_TRUE(done(store->set("theme_mode", QStringLiteral("dark"))));
    EXPECT_EQ(JsonFileKeyValueStore::open(path)->values(),
              (QMap<QString, StoredValue>{{"theme_mode", QStringLiteral("dark")}}));
}

} // namespace

namespace {

// What a write that was killed before it finished leaves as the lock file: nothing it holds may keep later writes
// out (QLockFile's kind kept them out for 30 s).
struct LeftLock {
    const char* name;
    QByteArray bytes;
};

TEST_F(JsonFileKeyValueStoreTest, ALockFileNoLiveProcessHoldsIsTakenOverAtOnce) {
    // The second case gives its length of 10 because the bytes contain a zero, at which a plain C
    // string would end after two.
    const LeftLock cases[] = {
        {"empty", {}},
        {"unreadable", QByteArray("\xff\xfe\x00garbage", 10)},
        {"anOwnerThatIsGone", "999999999\nquillmarsh\nsomehost\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path + QStringLiteral(".lock"), c.bytes);
        auto store = JsonFileKeyValueStore::open(path);
        // The case's name is the value written, so what an earlier round left in the file can't
        // make this one pass.
        EXPECT_TRUE(done(store->set("a", QString::fromLatin1(c.name))));
        EXPECT_EQ(JsonFileKeyValueStore::open(path)->get("a"), StoredValue(QString::fromLatin1(c.name)));
    }
}

// Another instance writing at that moment holds the lock: the write waits, then is refused and said to be.
TEST_F(JsonFileKeyValueStoreTest, ALockALiveProcessHoldsRefusesTheWriteUntilItIsReleased) {
    auto store = JsonFileKeyValueStore::open(path);
    ASSERT_TRUE(done(store->set("a", QStringLiteral("before"))));
    bool toldLocked = false;
    // The listener is told whether a lock was the reason, which lets the interface choose its
    // sentence.
    store->setRefusalListener([&](bool locked) { toldLocked = locked; });
    {
        platform::LockFile other(path + QStringLiteral(".lock"));
        // A second lock object in the same process counts as another holder, so no other process
        // has to be started. With 0 it doesn't wait, as nothing else should hold the lock now.
        ASSERT_EQ(other.tryLock(0), platform::LockFile::Outcome::locked);
        EXPECT_FALSE(done(store->set("a", QStringLiteral("while held"))));
        EXPECT_TRUE(toldLocked);
        EXPECT_TRUE(store->lastFailure().contains(u"locked")) << store->lastFailure().toStdString();
        // The refused value is gone from memory and the one from before the lock is back.
        EXPECT_EQ(store->get("a"), StoredValue(QStringLiteral("before")));
    }
    // The lock went with its scope, and the same store writes again without being reopened.
    EXPECT_TRUE(done(store->set("a", QStringLiteral("after"))));
    EXPECT_EQ(JsonFileKeyValueStore::open(path)->get("a"), StoredValue(QStringLiteral("after")));
}

// A write killed between its temporary copy ("preferences.json." and six letters or digits, the atomic writer's
// name) and the rename leaves the copy, with every setting and the LAN password in it; the next open removes such
// copies, and only those.
TEST_F(JsonFileKeyValueStoreTest, TemporaryCopiesKilledWritesLeftAreRemoved) {
    writeFile(path, R"({"lan_sharing_password": "secret"})");
    // "a1B2c3" has the six letters or digits of a temporary copy; "notes" has only five, so that
    // file belongs to someone else and must stay.
    const QString left = dir.filePath(QStringLiteral("config/preferences.json.a1B2c3"));
    const QString other = dir.filePath(QStringLiteral("config/preferences.json.notes"));
    writeFile(left, R"({"lan_sharing_password": "secret"})");
    writeFile(other, "mine");

    auto store = JsonFileKeyValueStore::open(path);
    // Waits for a write so that the removal, which belongs to the store's work at open, is
    // finished before the files are looked for.
    ASSERT_TRUE(done(store->set("a", true)));
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(store->get("lan_sharing_password"), StoredValue(QStringLiteral("secret")));
}

} // namespace

namespace {

// Takes the place of the window's messenger and keeps only the text; the action and the type are
// ignored.
struct RecordingMessenger final : ScaffoldMessenger {
    void showAppSnackBar(const QString& message, std::optional<ToastAction>, NotificationType) override {
        shown << message;
    }
    QStringList shown;
};

// What refuses a settings change at run time, and the sentence that tells the user where they made it.
struct Refusal {
    const char* name;
    // Returns whatever keeps the refusal going. The shared_ptr<void> still destroys the real
    // object behind it, a lock or a size limit, so letting go of it makes writes possible again.
    std::function<std::shared_ptr<void>(const QString& path)> refuse;
    // Gets the folder since only one of the two sentences names it.
    std::function<QString(const QString& folder)> sentence;
};

// A refused change goes back in the interface and is told by a sentence (before, only the log heard of it).
TEST_F(JsonFileKeyValueStoreTest, ARefusedSettingsChangeIsToldInASentence) {
    const Refusal refusals[] = {
        {"anotherInstanceKeepsTheFileLocked",
         [](const QString& file) -> std::shared_ptr<void> {
             auto other = std::make_shared<platform::LockFile>(file + QStringLiteral(".lock"));
             EXPECT_EQ(other->tryLock(0), platform::LockFile::Outcome::locked);
             return other;
         },
         [](const QString&) {
             return QStringLiteral("Your change wasn't saved: another Quillmarsh window is saving its settings at the "
                                   "same moment. Try again.");
         }},
        {"theDiskTakesNoMore",
         [](const QString&) -> std::shared_ptr<void> { return std::make_shared<testsupport::FileSizeLimit>(4); },
         [](const QString& folder) {
             return QStringLiteral("Your change wasn't saved: Quillmarsh can't write its settings in ") + folder +
                    QStringLiteral(". Make the folder writable or free some space, then try again.");
         }},
    };
    auto store = JsonFileKeyValueStore::open(path);
    // Once this is stored, the store's own work at open (which takes the lock) is done too.
    ASSERT_TRUE(done(store->set("locale", QStringLiteral("en"))));
    // The provider is given the store already open, so the settings and the test work on the same
    // object and nothing opens the file a second time.
    platform::ProviderContainer container({platform::overrideWithValue(
        sharedPreferencesProvider, platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store))});
    const auto texts = statetest::probe(container.future(translationsProvider));
    // The sentences come from the translations, so these are loaded before the first refusal.
    ASSERT_TRUE(testsupport::waitUntil([&] { return texts->done; }));
    RecordingMessenger messenger;
    container.read(appScaffoldMessengerKeyProvider)->attach(&messenger);
    tellRefusedPreferenceWrites(container);
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        messenger.shown.clear();
        {
            // Held until the change has been answered and dropped at the end of the block, so the
            // next refusal starts with a file that can be written.
            const auto refusing = refusal.refuse(path);
            const auto changing = statetest::probe(container.notifier(Preferences::silentStart).update(true));
            ASSERT_TRUE(testsupport::waitUntil([&] { return changing->done; }));
        }
        // Nothing was ever stored for this setting, so going back means false, and the second
        // round starts from there too.
        EXPECT_FALSE(container.read(Preferences::silentStart)) << "the switch shows what is stored";
        // The whole list is compared: one refusal gives one sentence, not several.
        EXPECT_EQ(messenger.shown, QStringList{refusal.sentence(QFileInfo(path).absolutePath())});
    }
    // The messenger is declared after the container and so destroyed before it; without this the
    // container's key would be left pointing at an object that is gone.
    container.read(appScaffoldMessengerKeyProvider)->detach(&messenger);
}

} // namespace
