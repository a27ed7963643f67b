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
    };
    for (const auto& [bytes, limits] : cases) {
        const auto json = readJsonDocument(bytes, limits);
        ASSERT_FALSE(json.has_value()) << bytes.left(40).toStdString();
        EXPECT_FALSE(json.error().isEmpty());
    }
}

} // namespace
