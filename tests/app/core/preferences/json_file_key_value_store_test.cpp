#include "../../../platform/state/state_test_support.h"
#include "core/logger/logger.h"
#include "core/preferences/json_file_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "disk_faults.h"
#include "temp_dir.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Records of the given logger prefix while alive.
struct LoggedRecords {
    explicit LoggedRecords(QString prefix)
        : subscription(processLogRoot().listen([this, prefix = std::move(prefix)](const LogRecord& record) {
            if (record.loggerName.startsWith(prefix))
                records.push_back(record);
        })) {}
    std::vector<LogRecord> records;
    platform::Subscription subscription;
};

// Waits for the store's writer thread.
bool done(QCoro::Task<bool> task) {
    const auto probe = statetest::probe(std::move(task));
    EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
    return probe->value.value_or(false);
}

class JsonFileKeyValueStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir = testsupport::makeTempDir();
    QString path = dir.filePath(QStringLiteral("config/preferences.json"));
};

TEST_F(JsonFileKeyValueStoreTest, KindsSurviveAReopen) {
    auto store = JsonFileKeyValueStore::open(path);
    EXPECT_TRUE(store->keys().isEmpty());
    ASSERT_TRUE(done(store->set("text", QStringLiteral("a;b"))));
    ASSERT_TRUE(done(store->set("flag", true)));
    ASSERT_TRUE(done(store->set("count", qint64{2})));
    ASSERT_TRUE(done(store->set("ratio", 2.0)));
    ASSERT_TRUE(done(store->set("list", QStringList{"x", "y"})));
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
    file.write("{\"a\": tru");
    file.close();

    EXPECT_THROW(JsonFileKeyValueStore::open(file.fileName()), std::runtime_error);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{\"a\": tru"));
}

TEST_F(JsonFileKeyValueStoreTest, FailedWriteAnswersFalseAndKeepsMemoryAsOnDisk) {
    QFile blocker(dir.filePath(QStringLiteral("config")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();

    auto store = JsonFileKeyValueStore::open(path);
    EXPECT_FALSE(done(store->set("a", true)));
    EXPECT_FALSE(store->get("a").has_value());
}

TEST_F(JsonFileKeyValueStoreTest, ABatchOfChangesIsStoredWholeOrNotAtAll) {
    const QByteArray before = R"({"object": {"a": 1}, "text": "x", "gone": true})";
    writeFile(path, before);
    auto store = JsonFileKeyValueStore::open(path);
    const QList<StoredChange> changes{{"text", QStringLiteral("y")}, {"gone", std::nullopt}, {"object", qint64{2}}};

    // A file where the folder should be: the write fails.
    const QString folder = dir.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().rename(folder, dir.filePath(QStringLiteral("away"))));
    writeFile(folder, "not a folder");
    EXPECT_FALSE(done(store->apply(changes)));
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
    EXPECT_FALSE(nlohmann::ordered_json::parse(contentOf(path).toStdString()).contains("gone"));
}

TEST_F(JsonFileKeyValueStoreTest, ValuesOfUnkeptKindsSurviveWritesUntilTheirKeyChanges) {
    writeFile(path, R"({"object": {"a": [1, {"b": null}]}, "nothing": null, "mixed": [1, "a"], "text": "x"})");
    LoggedRecords logged(QStringLiteral("infra.JsonFileKeyValueStore"));
    auto store = JsonFileKeyValueStore::open(path);
    EXPECT_EQ(store->keys(), QStringList{"text"});
    ASSERT_EQ(logged.records.size(), 1u);
    EXPECT_EQ(logged.records[0].level, LoggingLevel::warning);
    EXPECT_TRUE(logged.records[0].message.contains(QStringLiteral("[mixed, nothing, object]")));

    ASSERT_TRUE(done(store->set("text", QStringLiteral("y"))));
    auto written = nlohmann::ordered_json::parse(contentOf(path).toStdString());
    EXPECT_EQ(written["object"], nlohmann::ordered_json::parse(R"({"a": [1, {"b": null}]})"));
    EXPECT_TRUE(written["nothing"].is_null());
    EXPECT_EQ(written["mixed"], nlohmann::ordered_json::parse(R"([1, "a"])"));
    EXPECT_EQ(written["text"], "y");

    ASSERT_TRUE(done(store->set("mixed", true)));
    ASSERT_TRUE(done(store->remove("nothing")));
    written = nlohmann::ordered_json::parse(contentOf(path).toStdString());
    EXPECT_EQ(written["mixed"], true);
    EXPECT_FALSE(written.contains("nothing"));
    ASSERT_TRUE(done(store->clear()));
    EXPECT_EQ(nlohmann::ordered_json::parse(contentOf(path).toStdString()), nlohmann::ordered_json::object());
}

TEST_F(JsonFileKeyValueStoreTest, AnExistingFileIsMadePrivateOnOpen) {
    writeFile(path, R"({"lan_sharing_password": "secret"})");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ReadOther));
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
    ASSERT_EQ(logged.records.size(), 1u);
    EXPECT_EQ(logged.records[0].level, LoggingLevel::warning);
    EXPECT_TRUE(logged.records[0].message.startsWith(QStringLiteral("error writing preferences to ") + path));
}

TEST_F(JsonFileKeyValueStoreTest, ClearCopiesTheFileAsideFirst) {
    auto store = JsonFileKeyValueStore::open(path);
    ASSERT_TRUE(done(store->set("a", true)));
    const QByteArray before = contentOf(path);
    ASSERT_TRUE(done(store->clear()));
    EXPECT_EQ(contentOf(dir.filePath(QStringLiteral("config/preferences.broken.json"))), before);
    EXPECT_TRUE(JsonFileKeyValueStore::open(path)->keys().isEmpty());
}

TEST_F(JsonFileKeyValueStoreTest, ClearKeepsEverythingWhenTheCopyFails) {
    auto store = JsonFileKeyValueStore::open(path);
    ASSERT_TRUE(done(store->set("a", true)));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("config/preferences.broken.json/x"))));
    EXPECT_FALSE(done(store->clear()));
    EXPECT_TRUE(store->get("a").has_value());
    EXPECT_TRUE(JsonFileKeyValueStore::open(path)->get("a").has_value());
}

TEST_F(JsonFileKeyValueStoreTest, DeeplyNestedFileIsDamageNotACrash) {
    writeFile(path, QByteArray("{\"a\": ") + QByteArray(100'000, '[') + QByteArray(100'000, ']') + '}');
    EXPECT_THROW(JsonFileKeyValueStore::open(path), DamagedPreferencesFile);
}

} // namespace

namespace {

TEST_F(JsonFileKeyValueStoreTest, DamagedFileIsMovedAsideAndTheRunStartsWithDefaults) {
    const QByteArray damaged[] = {"{\"a\": tru", "[]", QByteArray(100'000, '{')};
    for (const QByteArray& bytes : damaged) {
        writeFile(path, bytes);
        LoggedRecords logged(QStringLiteral("app.preferences"));
        platform::ProviderContainer container({platform::overrideWithValue(preferencesFileProvider, path)});
        const auto store = statetest::probe(container.future(sharedPreferencesProvider));
        ASSERT_TRUE(store->value.has_value()) << bytes.left(20).toStdString();
        EXPECT_TRUE((*store->value)->keys().isEmpty());
        EXPECT_EQ(contentOf(dir.filePath(QStringLiteral("config/preferences.broken.json"))), bytes);
        EXPECT_FALSE(QFile::exists(path));
        ASSERT_FALSE(logged.records.empty());
        EXPECT_EQ(logged.records.back().level, LoggingLevel::warning);
        EXPECT_TRUE(logged.records.back().message.startsWith(QStringLiteral("damaged preferences moved to ")));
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
    ASSERT_TRUE(done(first->set("theme_mode", QStringLiteral("light"))));
    ASSERT_TRUE(done(second->set("locale", QStringLiteral("fa"))));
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
        writes.push_back(statetest::probe(store->set("a", QString::number(i))));
        EXPECT_EQ(store->get("a"), StoredValue(QString::number(i))) << "shown before it is stored";
    }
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
    EXPECT_EQ(refused->value, std::optional(false));
    EXPECT_EQ(store->get("a"), StoredValue(QStringLiteral("20"))) << "back to what the file holds";
    EXPECT_TRUE(store->lastFailure().contains(path)) << store->lastFailure().toStdString();
    EXPECT_EQ(JsonFileKeyValueStore::open(path)->get("a"), StoredValue(QStringLiteral("20")));
}

TEST_F(JsonFileKeyValueStoreTest, SetAsideKeepsTheFileUntilASettingChangesThenReplacesItWhole) {
    const QByteArray before = R"({"intro_completed": true, "lan_sharing_password": "secret"})";
    writeFile(path, before);
    auto store = JsonFileKeyValueStore::open(path);
    const auto aside = statetest::probe(store->setAsideUntilChanged());
    ASSERT_TRUE(testsupport::waitUntil([&] { return aside->done; }));
    ASSERT_EQ(aside->value, std::optional(dir.filePath(QStringLiteral("config/preferences.broken.json"))));
    EXPECT_EQ(contentOf(*aside->value), before);
    EXPECT_TRUE(store->keys().isEmpty());
    EXPECT_EQ(contentOf(path), before) << "not overwritten with defaults by merely starting";

    ASSERT_TRUE(done(store->set("theme_mode", QStringLiteral("dark"))));
    EXPECT_EQ(JsonFileKeyValueStore::open(path)->values(),
              (QMap<QString, StoredValue>{{"theme_mode", QStringLiteral("dark")}}));
}

} // namespace
