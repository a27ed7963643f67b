#include "../../../platform/state/state_test_support.h"
#include "core/logger/logger.h"
#include "core/preferences/json_file_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "temp_dir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

bool done(QCoro::Task<bool> task) {
    const auto probe = statetest::probe(std::move(task));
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

} // namespace

namespace {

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
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[]");
    file.close();

    platform::ProviderContainer container({platform::overrideWithValue(preferencesFileProvider, path)});
    const auto store = statetest::probe(container.future(sharedPreferencesProvider));
    EXPECT_TRUE(store->exception);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().level, LoggingLevel::severe);
    EXPECT_EQ(records.back().message, QStringLiteral("error initializing preferences"));
}

} // namespace
