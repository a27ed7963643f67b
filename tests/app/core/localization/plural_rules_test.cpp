/*
 * Pins which plural category a count falls into in each language, and which text is then chosen
 * from a set of optional forms. The table rows call pluralCategory alone, while the SelectPlural
 * tests add the step where a zero form or an absent form changes the outcome. Counts travel as
 * TextArg, whose plain text the last test checks and the table test prints when a row fails.
 */
#include "core/localization/plural_rules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The count is a TextArg so that one table can mix integers, fractions and strings.
struct CategoryCase {
    AppLocale locale;
    TextArg count;
    PluralCategory expected;
};

class PluralRules : public testing::TestWithParam<CategoryCase> {};

TEST_P(PluralRules, ChoosesTheCardinalCategory) {
    EXPECT_EQ(pluralCategory(GetParam().locale, GetParam().count), GetParam().expected)
        << GetParam().locale.toString().toStdString() << " " << GetParam().count.toText().toStdString();
}

using C = PluralCategory;
// Zero shows how far the rules differ: it is "zero" in English, "many" in Russian, "one" in French
// and "other" in German. In Russian the last two digits come before the last one: 112 ends in 12
// and is "many" although it also ends in 2, while 101 ends in 01 and is "one".
INSTANTIATE_TEST_SUITE_P(
    Cardinals, PluralRules,
    testing::Values(
        // English and every language without rules of its own.
        CategoryCase{AppLocale::en, 0, C::zero}, CategoryCase{AppLocale::en, 1, C::one},
        CategoryCase{AppLocale::en, 1.0, C::one}, CategoryCase{AppLocale::en, 1.5, C::other},
        CategoryCase{AppLocale::en, 21, C::other}, CategoryCase{AppLocale::fa, 1, C::one},
        CategoryCase{AppLocale::en, u"3"_s, C::other},
        // Russian and Ukrainian: by the last digits, fractions are "other".
        CategoryCase{AppLocale::ru, 1, C::one}, CategoryCase{AppLocale::ru, 21, C::one},
        CategoryCase{AppLocale::ru, 11, C::many}, CategoryCase{AppLocale::ru, 2, C::few},
        CategoryCase{AppLocale::ru, 24, C::few}, CategoryCase{AppLocale::ru, 12, C::many},
        CategoryCase{AppLocale::ru, 5, C::many}, CategoryCase{AppLocale::ru, 0, C::many},
        CategoryCase{AppLocale::ru, 112, C::many}, CategoryCase{AppLocale::ru, 1.5, C::other},
        CategoryCase{AppLocale::uk, 101, C::one}, CategoryCase{AppLocale::uk, 3, C::few},
        // French: 0 and 1 (and fractions below 2) are "one"; exact millions "many".
        CategoryCase{AppLocale::fr, 0, C::one}, CategoryCase{AppLocale::fr, 1.5, C::one},
        CategoryCase{AppLocale::fr, 2, C::other}, CategoryCase{AppLocale::fr, 1000000, C::many},
        CategoryCase{AppLocale::de, 1, C::one}, CategoryCase{AppLocale::de, 0, C::other},
        CategoryCase{AppLocale::es, 1, C::one}, CategoryCase{AppLocale::es, 2000000, C::many},
        CategoryCase{AppLocale::it, 1, C::one}, CategoryCase{AppLocale::it, 1.5, C::other}));

// By category alone, French 0 would read the "one" form and Russian 0 the "many" form. Both are
// filled in here, so the test fails if the zero form stops taking precedence over them.
TEST(SelectPlural, AGivenZeroFormServesZeroInEveryLanguage) {
    const PluralForms forms{.zero = u"none"_s, .one = u"one"_s, .two = std::nullopt, .few = std::nullopt,
                            .many = u"many"_s, .other = u"other"_s};
    EXPECT_EQ(selectPlural(AppLocale::fr, 0, forms), u"none"_s);
    EXPECT_EQ(selectPlural(AppLocale::ru, 0, forms), u"none"_s);
    EXPECT_EQ(selectPlural(AppLocale::en, 0, forms), u"none"_s);
}

TEST(SelectPlural, AMissingFormFallsBackToOther) {
    const PluralForms forms{.zero = std::nullopt, .one = u"one"_s, .two = std::nullopt, .few = std::nullopt,
                            .many = std::nullopt, .other = u"other"_s};
    EXPECT_EQ(selectPlural(AppLocale::en, 0, forms), u"other"_s);
    // Russian 3 is "few", which is absent here, so the text comes from "other".
    EXPECT_EQ(selectPlural(AppLocale::ru, 3, forms), u"other"_s);
    // French 0 is "one", and that form exists, so there is no fallback to "other" even though the
    // zero form is missing.
    EXPECT_EQ(selectPlural(AppLocale::fr, 0, forms), u"one"_s);
    // An argument without a value has no number to judge and ends at "other".
    EXPECT_EQ(selectPlural(AppLocale::en, TextArg(), forms), u"other"_s);
}

TEST(TextArgs, PlainTextForm) {
    EXPECT_EQ(TextArg(42).toText(), u"42"_s);
    EXPECT_EQ(TextArg(-7LL).toText(), u"-7"_s);
    // A whole double is written without a fraction, so 3.0 and 3 read the same in a text.
    EXPECT_EQ(TextArg(3.0).toText(), u"3"_s);
    EXPECT_EQ(TextArg(0.25).toText(), u"0.25"_s);
    EXPECT_EQ(TextArg(u"WARP"_s).toText(), u"WARP"_s);
    EXPECT_EQ(TextArg().toText(), QString());
}

} // namespace
