/*
 * Checks how EncodableValue stores C++ values and gives them back: the kind it picks, what a read
 * as another kind yields, how maps order their entries, what counts as equal and how the debug
 * text looks.
 */
#include "channel/encodable_value.h"

#include <QStringList>

#include <cmath>

#include <gtest/gtest.h>

#include <limits>

using platform::EncodableList;
using platform::EncodableMap;
using platform::EncodableValue;
using Kind = EncodableValue::Kind;

TEST(EncodableValue, integersTakeTheNarrowestKindThatHoldsThem) {
    // Kept in 64 bits so that i32max + 1 and i32min - 1 below do not overflow.
    constexpr std::int64_t i32max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t i32min = std::numeric_limits<std::int32_t>::min();
    const struct {
        std::int64_t value;
        Kind kind;
    } cases[] = {
        {0, Kind::Int32},          {i32max, Kind::Int32},     {i32min, Kind::Int32},
        {i32max + 1, Kind::Int64}, {i32min - 1, Kind::Int64}, {std::numeric_limits<std::int64_t>::min(), Kind::Int64},
    };
    for (const auto& c : cases) {
        const EncodableValue value(c.value);
        EXPECT_EQ(value.kind(), c.kind) << c.value;
        EXPECT_EQ(value.toInt64(), c.value);
    }
    // 4,000,000,000 fits an unsigned 32-bit integer but exceeds the signed maximum of
    // 2,147,483,647, so it must widen and not wrap to a negative number.
    EXPECT_EQ(EncodableValue(std::uint32_t{4'000'000'000u}).kind(), Kind::Int64);
    // The kind follows the number and not the C++ type, so a 64-bit 7 equals a plain 7.
    EXPECT_EQ(EncodableValue(std::int64_t{7}), EncodableValue(7));
}

TEST(EncodableValue, literalsKeepTheirKind) {
    // Pointer to bool is a built-in conversion and would be preferred to a user-defined one to a
    // string class.
    EXPECT_EQ(EncodableValue("text").kind(), Kind::String) << "a C string must not decay to bool";
    EXPECT_EQ(EncodableValue(true).kind(), Kind::Bool);
    EXPECT_EQ(EncodableValue(nullptr).kind(), Kind::Null);
    EXPECT_EQ(EncodableValue(1.0f).kind(), Kind::Double);
    EXPECT_EQ(EncodableValue(QByteArray("\x01", 1)).kind(), Kind::Bytes);
}

TEST(EncodableValue, typedReadsOfAnotherKindGiveEmptyValues) {
    const EncodableValue text("42");
    // Text is not parsed. The 0 looks the same as a stored 0, so a caller that must tell them
    // apart has to check kind().
    EXPECT_EQ(text.toInt64(), 0);
    EXPECT_FALSE(text.toBool());
    EXPECT_TRUE(text.toList().empty());
    EXPECT_TRUE(text.toMap().isEmpty());
    EXPECT_TRUE(EncodableValue(5).toString().isNull());
    EXPECT_EQ(EncodableValue(std::int64_t{1} << 40).toInt32(), 0) << "an int64 is not silently cut to 32 bits";
}

TEST(EncodableMap, keepsInsertionOrderAndReplacesInPlace) {
    // The second "b" replaces the value of the first but keeps its place, so the order starts b,
    // a. Inserting "a" again later does not move it either.
    EncodableMap map{{"b", 1}, {"a", 2}, {"b", 3}};
    map.insert(QStringLiteral("c"), true);
    map.insert(QStringLiteral("a"), "two");
    QStringList keys;
    for (const auto& [key, value] : map)
        keys << key;
    EXPECT_EQ(keys, QStringList({"b", "a", "c"}));
    EXPECT_EQ(map.value(u"b"), EncodableValue(3));
    EXPECT_EQ(map.value(u"a"), EncodableValue("two"));
    EXPECT_TRUE(map.value(u"missing").isNull());
    EXPECT_TRUE(map.remove(u"a"));
    EXPECT_FALSE(map.remove(u"a"));
    EXPECT_EQ(map.size(), 2);
}

TEST(EncodableValue, equality) {
    const EncodableValue nested = EncodableMap{{"list", EncodableList{1, "x", nullptr}}, {"n", 1.5}};
    EXPECT_EQ(nested, (EncodableMap{{"n", 1.5}, {"list", EncodableList{1, "x", nullptr}}})) << "key order ignored";
    EXPECT_NE(nested, (EncodableMap{{"n", 1.5}, {"list", EncodableList{1, "y", nullptr}}}));
    EXPECT_NE(nested, (EncodableMap{{"n", 1.5}}));
    EXPECT_NE(EncodableValue(1), EncodableValue(1.0)) << "an integer is not a double";
    EXPECT_NE(EncodableValue("1"), EncodableValue(QByteArray("1")));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is unequal to itself as a plain double, so lists compared that way would differ from
    // their own copies. Here two NaNs count as equal.
    EXPECT_EQ(EncodableValue(EncodableList{nan}), EncodableValue(EncodableList{nan}));
}

TEST(EncodableValue, debugText) {
    const EncodableValue value = EncodableMap{
        {"s", "a\"b\n"}, {"i", -3}, {"d", 2.0}, {"b", QByteArray("\x0a\xff", 2)}, {"l", EncodableList{true, nullptr}}};
    // A whole double keeps its ".0", which sets it apart from an integer. Bytes show their count
    // and then their hex digits, so two bytes give 2:0aff.
    EXPECT_EQ(value.debugText(), QStringLiteral(R"({"s": "a\"b\n", "i": -3, "d": 2.0, "b": bytes(2:0aff), )"
                                                R"("l": [true, null]})"));
    // Forty bytes are enough for the dump to be cut short, which the dots mark.
    EXPECT_EQ(EncodableValue(QByteArray(40, 'x')).debugText().right(4), QStringLiteral("...)"));
}
