/*
 * Pins down how a profile override is read from stored JSON text, migrated and written back. A
 * table of texts goes through UserOverride::fromStr, and each row expects either an equal override
 * or an exception. The other tests fix the exact written text, the way from version 2 to version 3
 * and back through the reader, and the equality, hash and text form of the value.
 */
#include "features/profile/model/user_override.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the name labels a failure, and the text is what the store would hold.
struct ReadCase {
    const char* name;
    // An owning string, because the row with deep nesting builds its text at run time.
    std::string text;
    // Expected override, or none when the read must fail.
    std::optional<UserOverride> expected;
};

// Starts from a default override, so a row states just the fields that differ. The default version
// is 3, which means that rows with older texts also check that the version was raised.
UserOverride with(const std::function<void(UserOverride&)>& change) {
    UserOverride value;
    change(value);
    return value;
}

// For versions 0 and 1, or with no version, a flag that is true becomes an extraSecurity mode.
// With both flags set psiphon wins, a set flag replaces a mode already in the text, and a flag
// that is false or not a boolean does nothing. From version 2 on the flags are ignored, so the
// oversized version number, read as newest, leaves enableWarp without effect.
std::vector<ReadCase> readCases() {
    // The rows ending in nullopt must throw. Reading is strict about types: a version of 2.0 is
    // refused although it is a whole number, and one wrong element spoils a whole list. A null
    // adminPreference is accepted and reads as the default.
    return {
        {"v1 warp flag", R"({"enableWarp":true})", with([](auto& v) { v.extraSecurity = QStringLiteral("warp"); })},
        {"v1 both flags", R"({"enableWarp":true,"enablePsiphon":true})",
         with([](auto& v) { v.extraSecurity = QStringLiteral("psiphon"); })},
        {"v1 flags false or text", R"({"version":1,"enableWarp":false,"enablePsiphon":"yes"})", UserOverride{}},
        // A stated version 0 or 1 migrates like a missing one (the JSON reader keeps it as unsigned).
        {"v0 warp flag", R"({"version":0,"enableWarp":true})",
         with([](auto& v) { v.extraSecurity = QStringLiteral("warp"); })},
        {"v0 psiphon flag", R"({"version":0,"enablePsiphon":true})",
         with([](auto& v) { v.extraSecurity = QStringLiteral("psiphon"); })},
        {"v1 warp flag over a stale mode", R"({"version":1,"enableWarp":true,"extraSecurity":"psiphon"})",
         with([](auto& v) { v.extraSecurity = QStringLiteral("warp"); })},
        {"v1 psiphon flag", R"({"version":1,"enablePsiphon":true})",
         with([](auto& v) { v.extraSecurity = QStringLiteral("psiphon"); })},
        {"v2 keeps the old flag unused", R"({"version":2,"enableWarp":true})", UserOverride{}},
        {"v2 keeps the old psiphon flag unused", R"({"version":2,"enablePsiphon":true})", UserOverride{}},
        {"a version beyond the signed range counts as newest", R"({"version":18446744073709551615,"enableWarp":true})",
         with([](auto& v) { v.version = 3; })},
        {"v2 without admin preference", R"({"version":2,"extraSecurity":"warp"})",
         with([](auto& v) { v.extraSecurity = QStringLiteral("warp"); })},
        {"null admin preference", R"({"version":3,"adminPreference":null})", UserOverride{}},
        {"admin preference", R"({"version":3,"adminPreference":"preferNoAdmin"})",
         with([](auto& v) { v.adminPreference = UserAdminPreference::preferNoAdmin; })},
        {"keepTop fraction dropped", R"({"version":3,"keepTop":5.9,"updateInterval":-2.5})", with([](auto& v) {
             // Fractions are cut towards zero, not rounded: 5.9 gives 5, where rounding would give
             // 6.
             v.keepTop = 5;
             // Cutting towards zero turns -2.5 into -2; rounding down would give -3.
             v.updateInterval = -2;
         })},
        {"empty keepTags", R"({"version":3,"keepTags":[]})", with([](auto& v) { v.keepTags = QStringList(); })},
        {"all fields",
         R"({"version":3,"name":"Mine","isAutoUpdateDisable":true,"updateInterval":6,"extraSecurity":"warp",)"
         R"("enableFragment":false,"keepTop":-1,"keepTopQuick":true,"keepTopCountries":["de","nl"],)"
         R"("keepTopPinned":["p"],"keepTags":["t1","t2"],"adminPreference":"preferAdmin","unknown":1})",
         with([](auto& v) {
             // The text also carries a key the model does not have, which must be skipped and not
             // refused.
             v.name = QStringLiteral("Mine");
             v.isAutoUpdateDisable = true;
             v.updateInterval = 6;
             v.extraSecurity = QStringLiteral("warp");
             // An explicit false differs from an absent value, so it has to survive the read.
             v.enableFragment = false;
             // A negative number is kept as it stands, neither clamped nor treated as absent.
             v.keepTop = -1;
             v.keepTopQuick = true;
             v.keepTopCountries = QStringList{QStringLiteral("de"), QStringLiteral("nl")};
             v.keepTopPinned = QStringList{QStringLiteral("p")};
             v.keepTags = QStringList{QStringLiteral("t1"), QStringLiteral("t2")};
             v.adminPreference = UserAdminPreference::preferAdmin;
         })},
        {"real version", R"({"version":2.0})", std::nullopt},
        {"text version", R"({"version":"3"})", std::nullopt},
        {"unknown admin preference", R"({"version":3,"adminPreference":"always"})", std::nullopt},
        {"number in keepTags", R"({"version":3,"keepTags":["a",1]})", std::nullopt},
        {"text where a number goes", R"({"version":3,"keepTop":"5"})", std::nullopt},
        {"text where a boolean goes", R"({"version":3,"isAutoUpdateDisable":"true"})", std::nullopt},
        {"JSON null", "null", std::nullopt},
        {"JSON array", "[]", std::nullopt},
        {"JSON number", "3", std::nullopt},
        {"not JSON", "{version", std::nullopt},
        {"too deep", "{\"keepTags\":" + std::string(200, '[') + std::string(200, ']') + "}", std::nullopt},
    };
}

} // namespace

TEST(UserOverrideTest, StoredTextsReadAsMigratedOverrides) {
    for (const auto& testCase : readCases()) {
        // Adds the row name to any failure below, since the rows share the same assertions.
        SCOPED_TRACE(testCase.name);
        if (!testCase.expected) {
            // Any exception type will do; what counts is that bad text does not pass silently as a
            // default override.
            EXPECT_ANY_THROW(UserOverride::fromStr(QString::fromStdString(testCase.text)));
            continue;
        }
        const auto read = UserOverride::fromStr(QString::fromStdString(testCase.text));
        // Guards the dereference below. A failure here ends the whole test, so later rows do not
        // run.
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, *testCase.expected) << read->toString().toStdString();
    }
    // No stored text means no override and no exception, unlike the text "null", which must throw.
    EXPECT_FALSE(UserOverride::fromStr(std::nullopt));
}

// Unset fields are written as null, not left out, and the comparison with the full text also fixes
// the key order. Two fields have defaults other than null: isAutoUpdateDisable is false and
// adminPreference is "unset".
TEST(UserOverrideTest, TheEmptyOverrideWritesAllTwelveKeys) {
    EXPECT_EQ(UserOverride::toStr(UserOverride{}),
              R"({"version":3,"name":null,"isAutoUpdateDisable":false,"updateInterval":null,"extraSecurity":null,)"
              R"("enableFragment":null,"keepTop":null,"keepTopQuick":null,"keepTopCountries":null,)"
              R"("keepTopPinned":null,"keepTags":null,"adminPreference":"unset"})");
}

TEST(UserOverrideTest, AnOlderObjectWrittenBackIsVersion3) {
    const auto read = UserOverride::fromStr(QStringLiteral(R"({"version":2,"extraSecurity":"warp"})"));
    ASSERT_TRUE(read);
    const auto written = UserOverride::toStr(*read);
    // Matching the start of the text checks that the version comes first as well as its number.
    EXPECT_TRUE(written.startsWith(QStringLiteral(R"({"version":3,)")));
    EXPECT_TRUE(written.contains(QStringLiteral(R"("extraSecurity":"warp")")));
    // Reading the new text must give an equal value, so writing loses nothing that the first read
    // found.
    EXPECT_EQ(UserOverride::fromStr(written), read);
}

// Copies are independent, equal values hash alike, and comparison looks at the content of the
// lists.
TEST(UserOverrideTest, ValueSemantics) {
    UserOverride a;
    a.keepTags = QStringList{QStringLiteral("x")};
    UserOverride b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // Changes the copy alone; if a and b shared the list, they would still compare equal.
    b.keepTags = QStringList();
    EXPECT_NE(a, b);
    UserOverride absent;
    UserOverride emptyList;
    emptyList.keepTags = QStringList();
    // An absent list and an empty one are different settings and must not compare equal.
    EXPECT_NE(absent, emptyList);
    // Absent fields print as null, and the enum value prints with its type name.
    EXPECT_EQ(UserOverride{}.toString(),
              "UserOverride(version: 3, name: null, isAutoUpdateDisable: false, updateInterval: null, "
              "extraSecurity: null, enableFragment: null, keepTop: null, keepTopQuick: null, keepTopCountries: null, "
              "keepTopPinned: null, keepTags: null, adminPreference: UserAdminPreference.unset)");
}
