#include "core/utils/json_reading.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

QByteArray nested(int depth, const char* inner = "1") {
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

TEST(ReadJsonDocument, ReadsDocumentsWithinTheLimits) {
    const std::pair<QByteArray, nlohmann::ordered_json> cases[] = {
        {R"({"b": 1, "a": [true, null, "x"]})", nlohmann::ordered_json::parse(R"({"b": 1, "a": [true, null, "x"]})")},
        {nested(64), nlohmann::ordered_json::parse(nested(64).toStdString())},
        // Brackets inside strings, escaped quotes among them, do not nest.
        {QByteArray(R"(["\"[[[[", ")") + QByteArray(100, '{') + R"("])",
         nlohmann::ordered_json::array({"\"[[[[", QByteArray(100, '{').toStdString()})},
    };
    for (const auto& [bytes, expected] : cases) {
        const auto json = readJsonDocument(bytes);
        ASSERT_TRUE(json.has_value()) << bytes.left(40).toStdString();
        EXPECT_EQ(*json, expected);
    }
}

TEST(ReadJsonDocument, RefusesDeepLargeAndMalformedDocumentsWithoutThrowing) {
    const std::pair<QByteArray, JsonReadLimits> cases[] = {
        {nested(65), {}},
        {nested(100'000), {}},
        {QByteArray(100'000, '{'), {}},
        {nested(3), {.maxDepth = 2}},
        {R"({"a": "12345678"})", {.maxBytes = 10}},
        {R"({"a": tru)", {}},
        {"", {}},
        {"\xff", {}},
        // The parser would stop at a NUL and take what came before it.
        {QByteArray("{}\0{\"x\":", 7), {}},
        {QByteArray("[1]\0", 4), {}},
        // A number past a double.
        {"1e999", {}},
        {R"({"a": [-1e400]})", {}},
    };
    for (const auto& [bytes, limits] : cases) {
        const auto json = readJsonDocument(bytes, limits);
        ASSERT_FALSE(json.has_value()) << bytes.left(40).toStdString();
        EXPECT_FALSE(json.error().isEmpty());
    }
}

// Values are counted from the text before anything is built: a document of small values takes far more memory
// read than its bytes.
TEST(ReadJsonDocument, CountsValuesAgainstTheElementLimitBeforeReading) {
    const struct {
        QByteArray text;
        qsizetype maxElements;
        bool readable;
    } cases[] = {
        {"[1,2,[3]]", 5, true},
        {"[1,2,[3]]", 4, false},
        {R"({"a":1,"b":{"c":[true]}})", 5, true},
        {R"({"a":1,"b":{"c":[true]}})", 4, false},
        // Commas and brackets inside strings are text.
        {R"(["a,b,[c]", "{,}"])", 3, true},
        {"7", 1, true},
    };
    for (const auto& each : cases) {
        const auto json = readJsonDocument(each.text, {.maxElements = each.maxElements});
        EXPECT_EQ(json.has_value(), each.readable) << each.text.toStdString() << " within " << each.maxElements;
    }
    // The default limit: an 8 MB list of zeros passes it.
    QByteArray zeros = "[";
    zeros.reserve(2 * maxJsonElements + 8);
    for (qsizetype i = 0; i < maxJsonElements; ++i)
        zeros += "0,";
    zeros += "0]";
    const auto refused = readJsonDocument(zeros);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().contains(QStringLiteral("values"))) << refused.error().toStdString();
}

TEST(ReadJsonDocument, KeepsMemberOrderAndTakesTheLaterOfTwoSameNamedMembers) {
    // Small objects are searched, larger ones indexed: both keep the first place and the later value.
    for (const int members : {3, 40}) {
        QByteArray text = "{";
        nlohmann::ordered_json expected = nlohmann::ordered_json::object();
        for (int i = members; i > 0; --i) {
            text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
            expected["k" + std::to_string(i)] = i;
        }
        text += R"("k2":{"in":[1,{"z":0,"a":1}]},"k1":"last"})";
        expected["k2"] = nlohmann::ordered_json::parse(R"({"in":[1,{"z":0,"a":1}]})");
        expected["k1"] = "last";
        const auto json = readJsonDocument(text);
        ASSERT_TRUE(json.has_value()) << members;
        EXPECT_EQ(json->dump(), expected.dump()) << members;
    }
}

} // namespace
