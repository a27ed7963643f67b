/*
 * Puts raw stored values under preference keys and checks what the typed providers in Preferences
 * make of them. Each table row seeds one key in a memory store, wraps that store in a fresh
 * container and compares a single read, so the rows show the defaults, the limits and the parsing
 * rules. The remaining tests cover a preference derived from two others, access before the store
 * has loaded and the warning logged for an unreadable value.
 */
#include "core/preferences/preferences.h"
#include "preferences_test_support.h"
#include "stored_text.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using testsupport::storedText;

using platform::ProviderContainer;

// One row: a key, its raw stored value and a check on a container that holds nothing else.
struct ReadCase {
    const char* name;
    QString key;
    StoredValue stored;
    // A function and not an expected value, because the preferences have different types; the type
    // is hidden inside the check and the rows can share one table.
    std::function<bool(ProviderContainer&)> holds;
};

class PreferencesReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PreferencesReadTest, StoredValueReadsAsExpected) {
    const auto& param = GetParam();
    auto store = std::make_shared<MemoryKeyValueStore>(QMap<QString, StoredValue>{{param.key, param.stored}});
    auto container = preftest::containerWith(store);
    EXPECT_TRUE(param.holds(*container));
}

// Builds the check for a row. The provider is captured by reference and must outlive the table, as
// the static members of Preferences do; a temporary would dangle. The expected value is copied
// into the check.
template <typename P, typename V> std::function<bool(ProviderContainer&)> reads(const P& provider, V expected) {
    return [&provider, expected](ProviderContainer& container) { return container.read(provider) == expected; };
}

// A value of the wrong kind or form gives the default: true under "log-buffer-size" reads as 1000,
// and "868" without a comma as 868 by 668. A number of the right kind is brought into the range 1
// to 5000 instead, so -7 reads as 1 and 1'000'000 as 5000. Names must match exactly, so "Hide"
// falls back to ask. "a;b;" keeps its empty last entry, but an empty text is an empty list. In a
// sort, an unknown mode discards the valid "name" beside it as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesReadTest,
    ::testing::Values(
        ReadCase{"BoolWhereIntExpected", "log-buffer-size", StoredValue(true), reads(Preferences::logBufferSize, 1000)},
        ReadCase{"IntStored", "log-buffer-size", StoredValue(qint64{250}), reads(Preferences::logBufferSize, 250)},
        ReadCase{"TextWhereBoolExpected", "silent_start", storedText("true"), reads(Preferences::silentStart, false)},
        ReadCase{"SizeWithoutComma", "window_size", storedText("868"),
                 reads(Preferences::windowSize, QSizeF(868, 668))},
        ReadCase{"SizeNotANumber", "window_size", storedText("wide,668"),
                 reads(Preferences::windowSize, QSizeF(868, 668))},
        ReadCase{"SizeExtraPartsIgnored", "window_size", storedText("800.5,600,3"),
                 reads(Preferences::windowSize, QSizeF(800.5, 600))},
        ReadCase{"Position", "window_position", storedText("10.0,-20.0"),
                 reads(Preferences::windowPosition, std::optional(QPointF(10, -20)))},
        ReadCase{"LevelNoName", "log-filter-level", storedText("DEBUG"),
                 reads(Preferences::logFilterLevel, LoggingLevel::warning)},
        ReadCase{"LevelByName", "log-filter-level", storedText("FINE"),
                 reads(Preferences::logFilterLevel, LoggingLevel::fine)},
        ReadCase{"CategoryEmptyIsNone", "log-filter-category", storedText(""),
                 reads(Preferences::logFilterCategory, std::optional<LogCategory>())},
        ReadCase{"CategoryByName", "log-filter-category", storedText("core"),
                 reads(Preferences::logFilterCategory, std::optional(LogCategory::core))},
        ReadCase{"CategoryUnknown", "log-filter-category", storedText("infra"),
                 reads(Preferences::logFilterCategory, std::optional<LogCategory>())},
        ReadCase{"RegionByName", "auto_apps_selection_region", storedText("br"),
                 reads(Preferences::autoAppsSelectionRegion, std::optional(Region::br))},
        ReadCase{"EnumByExactName", "action_at_close", storedText("hide"),
                 reads(Preferences::actionAtClose, ActionsAtClosing::hide)},
        ReadCase{"EnumCaseMatters", "action_at_close", storedText("Hide"),
                 reads(Preferences::actionAtClose, ActionsAtClosing::ask)},
        ReadCase{"ListSplitsAtSemicolon", "per_app_proxy_include_list", storedText("a;b;"),
                 reads(Preferences::includeApps, QStringList{"a", "b", ""})},
        ReadCase{"EmptyListTextIsTheEmptyList", "per_app_proxy_exclude_list", storedText(""),
                 reads(Preferences::excludeApps, QStringList{})},
        ReadCase{"LogBufferSizeAsStored", "log-buffer-size", StoredValue(qint64{2500}),
                 reads(Preferences::logBufferSize, 2500)},
        ReadCase{"LogBufferSizeZeroIsOne", "log-buffer-size", StoredValue(qint64{0}),
                 reads(Preferences::logBufferSize, 1)},
        ReadCase{"LogBufferSizeNegativeIsOne", "log-buffer-size", StoredValue(qint64{-7}),
                 reads(Preferences::logBufferSize, 1)},
        ReadCase{"LogBufferSizeHugeIs5000", "log-buffer-size", StoredValue(qint64{1'000'000}),
                 reads(Preferences::logBufferSize, 5000)},
        ReadCase{"SortFirstAndLastParts", "profiles_sort", storedText("name:x:ascending"),
                 reads(Preferences::profilesSort, ProfilesSortOrder{ProfilesSort::name, SortMode::ascending})},
        ReadCase{"SortUnknownMode", "profiles_sort", storedText("name:up"),
                 reads(Preferences::profilesSort, ProfilesSortOrder{ProfilesSort::lastUpdate, SortMode::descending})},
        ReadCase{"AbsentKeyIsDefault", "unrelated", storedText("x"), reads(Preferences::disableMemoryLimit, true)}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The mode in use depends on two keys: the stored mode counts only while the feature is enabled.
TEST(PreferencesReadTest, ModeInUseIsNoneWhileDisabled) {
    auto store = std::make_shared<MemoryKeyValueStore>(
        QMap<QString, StoredValue>{{"per_app_proxy_mode", storedText("include")}, {"per_app_proxy_enabled", false}});
    auto container = preftest::containerWith(store);
    EXPECT_EQ(container->read(Preferences::perAppProxyModeInUse), std::nullopt);

    // Only the switch changes here. The second read must follow it, which shows that the derived
    // value is worked out again and not kept from the first read.
    container->notifier(Preferences::perAppProxyEnabled).update(true);
    EXPECT_EQ(container->read(Preferences::perAppProxyModeInUse), AppProxyMode::include);
}

// Reading early must fail loudly: a default returned here could be mistaken for the user's stored
// choice.
TEST(PreferencesReadTest, ReadingBeforeTheStoreLoadedIsAnError) {
    // Overrides the store's provider with its loading state, where containerWith() would supply a
    // loaded store.
    ProviderContainer container({platform::overrideWithValue(
        sharedPreferencesProvider, platform::AsyncValue<std::shared_ptr<KeyValueStore>>::loading())});
    EXPECT_ANY_THROW(container.read(Preferences::introCompleted));
    // The way to writing is closed as well, not just the reading of values.
    EXPECT_ANY_THROW(container.notifier(Preferences::introCompleted).entry());
}

// The fallback to the default is silent for the caller, so the log is the only trace of a damaged
// value.
TEST(PreferencesReadTest, UnreadableValueLogsAWarning) {
    std::vector<LogRecord> records;
    const auto subscription = processLogRoot().listen([&](const LogRecord& record) { records.push_back(record); });
    auto store = std::make_shared<MemoryKeyValueStore>(QMap<QString, StoredValue>{{"window_size", storedText("x")}});
    auto container = preftest::containerWith(store);

    // The result is dropped on purpose: the read is what parses the stored "x" and causes the
    // warning.
    container->read(Preferences::windowSize);

    // Stops the test here if nothing was logged, since back() on an empty vector is undefined.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().level, LoggingLevel::warning);
    EXPECT_EQ(records.back().loggerName, QStringLiteral("infra.PreferencesEntry"));
    // Compares just the beginning, up to the key; the text after the colon describes the error and
    // may vary.
    EXPECT_TRUE(records.back().message.startsWith(QStringLiteral("error getting preference[window_size]: ")));
}

} // namespace
