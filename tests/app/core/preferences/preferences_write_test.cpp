/*
 * Changes preferences through their notifiers and checks both sides of each change: the value the
 * container reads and the raw form in the store. The fixture's store can be told to refuse writes,
 * which shows that state and listeners follow only what was really stored. Further tests cover
 * validation, removal of keys and app lists that must survive a restart.
 */
#include "../../../platform/state/state_test_support.h"
#include "core/preferences/preferences.h"
#include "preferences_test_support.h"

#include <gtest/gtest.h>

namespace {

// Only even numbers are valid.
inline const auto evenNumber = PreferencesNotifier<int>::create(
    QStringLiteral("even"), 2,
    {.converters = {.validator = [](const int& value) -> std::optional<bool> { return value % 2 == 0; }}});

// Gives each test its own empty store and a container on top of it; both work on the same store
// object, so a write through the container is visible in the store at once.
class PreferencesWriteTest : public ::testing::Test {
protected:
    // Declared before the container, whose initialiser uses it. It keeps its concrete type so that
    // tests can set refuse.
    std::shared_ptr<preftest::FlakyStore> store = std::make_shared<preftest::FlakyStore>();
    std::unique_ptr<platform::ProviderContainer> container = preftest::containerWith(store);
};

// Pins the stored text of each converter, since values already on disk have to stay readable. A
// whole number keeps a decimal part, so a width of 1024 is stored as "1024.0".
TEST_F(PreferencesWriteTest, StoredFormsOfConvertedValues) {
    container->notifier(Preferences::windowSize).update(QSizeF(1024, 700.5));
    container->notifier(Preferences::profilesSort).update({ProfilesSort::name, SortMode::ascending});
    container->notifier(Preferences::excludeApps).update({"org.a", "org.b"});
    container->notifier(Preferences::logFilterLevel).update(LoggingLevel::severe);
    container->notifier(Preferences::actionAtClose).update(ActionsAtClosing::exit);

    EXPECT_EQ(store->get("window_size"), StoredValue(QStringLiteral("1024.0,700.5")));
    EXPECT_EQ(store->get("profiles_sort"), StoredValue(QStringLiteral("name:ascending")));
    EXPECT_EQ(store->get("per_app_proxy_exclude_list"), StoredValue(QStringLiteral("org.a;org.b")));
    EXPECT_EQ(store->get("log-filter-level"), StoredValue(QStringLiteral("SEVERE")));
    EXPECT_EQ(store->get("action_at_close"), StoredValue(QStringLiteral("exit")));
    EXPECT_EQ(container->read(Preferences::windowSize), QSizeF(1024, 700.5));
}

// An application entry holding ";" (a path, a command line) reads back whole on the next start; lists without one
// keep the joined form older versions read.
TEST_F(PreferencesWriteTest, AppListsReadBackWhole) {
    // The second row needs the JSON form because joining with ";" would split "/opt/x;y/app" in
    // two. The third has no ";", but its plain text would start with "[" and look like JSON when
    // read back, so it is wrapped too.
    const struct {
        QStringList apps;
        QString stored;
    } cases[] = {
        {{"org.a", "org.b"}, "org.a;org.b"},
        {{"/opt/x;y/app", "org.b"}, R"(["/opt/x;y/app","org.b"])"},
        {{"[weird]"}, R"(["[weird]"])"},
    };
    for (const auto& c : cases) {
        container->notifier(Preferences::includeApps).update(c.apps);
        EXPECT_EQ(store->get("per_app_proxy_include_list"), StoredValue(c.stored));
        // A new container has no state from the update, so its read has to parse the stored text,
        // as a restart would.
        auto next = preftest::containerWith(store);
        EXPECT_EQ(next->read(Preferences::includeApps), c.apps) << c.stored.toStdString();
    }
}

// "None" has two stored forms: the position's key disappears, while the log category stays present
// with an empty text.
TEST_F(PreferencesWriteTest, NoneRemovesThePositionButStoresAnEmptyCategory) {
    container->notifier(Preferences::windowPosition).update(QPointF(5, 6));
    EXPECT_EQ(store->get("window_position"), StoredValue(QStringLiteral("5.0,6.0")));
    container->notifier(Preferences::windowPosition).update(std::nullopt);
    EXPECT_FALSE(store->get("window_position").has_value());

    container->notifier(Preferences::logFilterCategory).update(std::nullopt);
    EXPECT_EQ(store->get("log-filter-category"), StoredValue(QString()));
}

// 4 passes the validator and is stored; 5 leaves a remainder of 1 and is dropped without an error,
// so both sides still show 4.
TEST_F(PreferencesWriteTest, RejectedValueChangesNeitherStateNorStore) {
    container->notifier(evenNumber).update(4);
    container->notifier(evenNumber).update(5);

    EXPECT_EQ(container->read(evenNumber), 4);
    EXPECT_EQ(store->get("even"), StoredValue(qint64{4}));
}

// State must not run ahead of the store: otherwise the program would show false now and true again
// after a restart.
TEST_F(PreferencesWriteTest, RefusedWriteKeepsTheState) {
    container->notifier(Preferences::silentStart).update(true);
    store->refuse = true;
    container->notifier(Preferences::silentStart).update(false);

    EXPECT_TRUE(container->read(Preferences::silentStart));
    EXPECT_EQ(store->get("silent_start"), StoredValue(true));
}

// Uses an entry directly, without a notifier, because the test is about the answer of write()
// itself, which reports a refusal as false and does not throw.
TEST_F(PreferencesWriteTest, WriteAnswersWhetherStored) {
    PreferencesEntry<bool> entry(store, QStringLiteral("flag"), false);
    EXPECT_EQ(statetest::probe(entry.write(true))->value, true);
    store->refuse = true;
    EXPECT_EQ(statetest::probe(entry.write(false))->value, false);
}

// Reset deletes the key and does not write the default, so the setting counts as never chosen.
TEST_F(PreferencesWriteTest, ResetRemovesTheKeyAndRestoresTheDefault) {
    container->notifier(Preferences::windowSize).update(QSizeF(400, 300));
    container->notifier(Preferences::windowSize).reset();

    EXPECT_FALSE(store->get("window_size").has_value());
    EXPECT_EQ(container->read(Preferences::windowSize), QSizeF(868, 668));
}

// The raw text goes through the same conversion as a stored value, so the state holds the enum
// while the store holds the text.
TEST_F(PreferencesWriteTest, UpdateRawTakesTheStoredForm) {
    container->notifier(Preferences::perAppProxyMode).updateRaw(QStringLiteral("include"));
    EXPECT_EQ(container->read(Preferences::perAppProxyMode), AppProxyMode::include);
    EXPECT_EQ(store->get("per_app_proxy_mode"), StoredValue(QStringLiteral("include")));
}

// The list must contain exactly one true: the value at the time of listening is not reported, and
// neither is the refused change to false.
TEST_F(PreferencesWriteTest, ListenersHearOnlyStoredChanges) {
    std::vector<bool> heard;
    const auto subscription =
        container->listen(Preferences::betaUpdates, [&](const bool& value) { heard.push_back(value); });
    container->notifier(Preferences::betaUpdates).update(true);
    store->refuse = true;
    container->notifier(Preferences::betaUpdates).update(false);

    EXPECT_EQ(heard, std::vector<bool>{true});
}

} // namespace
