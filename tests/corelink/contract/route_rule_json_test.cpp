/*
 * Pins down two JSON forms of routing rules: one keyed by protobuf field numbers, which is read
 * and written, and one keyed by proto3 JSON names, which these tests only write. Messages built in
 * code or read from a fixture are compared as exact text, so key order and left-out defaults are
 * part of what is checked. A table of small inputs runs through one parameterised test that reads
 * each text and compares what it writes back, or expects the whole text to be refused.
 */
#include "korvanecore/route_rule_json.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>

namespace {

std::string readFixture(const char* name) {
    const auto path = std::filesystem::path(CORELINK_CONTRACT_FIXTURES) / name;
    // Binary mode keeps line endings as they are on disk. A file that can't be opened ends up as
    // an empty string here, so the failure shows only in the calling test.
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    std::string text = content.str();
    // The JSON writer adds no final newline, while a text file usually ends in one; without this
    // the exact comparison with the written text would fail.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

config::Rule ruleWithOutbound(config::Outbound outbound) {
    config::Rule rule;
    rule.set_outbound(outbound);
    return rule;
}

TEST(RouteRuleJson, directWithFragmentInBothForms) {
    const auto rule = ruleWithOutbound(config::direct_with_fragment);
    EXPECT_EQ(toProto3Json(rule).dump(), R"({"outbound":"direct_with_fragment"})");
    // The same enum value is a name in the proto3 form and its number, 2, in this one.
    EXPECT_EQ(ruleToFieldNumberJson(rule).dump(), R"({"4":2})");
}

TEST(RouteRuleJson, fieldNumberFormOrdersKeysNumericallyAndLeavesOutDefaults) {
    config::RouteRule routeRule;
    auto& rule = *routeRule.add_rules();
    rule.set_name("Quic to proxy");
    rule.set_enabled(true);
    rule.set_network(config::udp);
    rule.add_port_ranges("443");
    rule.add_protocols(config::quic);
    rule.add_protocols(config::tls); // the zero value still counts as an element
    routeRule.add_rules();           // an empty rule stays an empty object

    // Sorting the keys as text would put "10" and "12" before "2"; the numeric order is 2, 3, 9,
    // 10, 12. The outbound was never set, so it stays at its zero value and key 4 is left out.
    EXPECT_EQ(routeRuleToFieldNumberJsonText(routeRule),
              R"({"1":[{"2":true,"3":"Quic to proxy","9":2,"10":["443"],"12":[2,0]},{}]})");
    EXPECT_EQ(routeRuleToFieldNumberJsonText(config::RouteRule{}), "{}");
}

TEST(RouteRuleJson, fixtureFileReadsAndWritesBackUnchanged) {
    const std::string text = readFixture("route_rules.json");
    const auto routeRule = routeRuleFromFieldNumberJsonText(text);
    ASSERT_TRUE(routeRule) << routeRule.error().toStdString();
    ASSERT_EQ(routeRule->rules_size(), 3);
    EXPECT_EQ(routeRule->rules(1).outbound(), config::direct_with_fragment);
    EXPECT_EQ(routeRule->rules(1).protocols_size(), 6);
    // The largest unsigned 32-bit value, which would turn into -1 if it passed through a signed
    // 32-bit type.
    EXPECT_EQ(routeRule->rules(2).list_order(), 4294967295u);
    EXPECT_EQ(routeRule->rules(2).name(), "Ünïcode — 規則");

    // This compares byte for byte, so the fixture itself must stay in the writer's own form:
    // compact, keys in numeric order and no fields at their default value.
    EXPECT_EQ(routeRuleToFieldNumberJsonText(*routeRule), text);

    // The wire form in between (the stored rule file) loses nothing either.
    config::RouteRule stored;
    ASSERT_TRUE(stored.ParseFromString(routeRule->SerializeAsString()));
    EXPECT_EQ(routeRuleToFieldNumberJsonText(stored), text);
}

TEST(RouteRuleJson, proto3FormUsesSnakeCaseNamesInFieldOrder) {
    const auto routeRule = routeRuleFromFieldNumberJsonText(readFixture("route_rules.json"));
    ASSERT_TRUE(routeRule);
    const auto json = toProto3Json(*routeRule);
    ASSERT_TRUE(json.contains("rules"));
    // The second fixture rule sets all 18 fields. It has to stay that way, since a field left at
    // its default would drop out of the key list below.
    const auto& full = json["rules"][1];

    std::vector<std::string> keys;
    for (const auto& [key, value] : full.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"list_order", "enabled", "name", "outbound", "rule_set", "package_name",
                                              "process_name", "process_path", "network", "port_range",
                                              "source_port_range", "protocol", "ip_cidr", "source_ip_cidr", "domain",
                                              "domain_suffix", "domain_keyword", "domain_regex"}));
    EXPECT_EQ(full["list_order"], 2);
    EXPECT_EQ(full["outbound"], "direct_with_fragment");
    EXPECT_EQ(full["network"], "udp");
    EXPECT_EQ(full["protocol"].dump(), R"(["tls","http","quic","stun","dns","bittorrent"])");
    // Has to stay the unsigned maximum here too, not -1.
    EXPECT_EQ(json["rules"][2]["list_order"], 4294967295u);

    EXPECT_EQ(toProto3Json(config::RouteRule{}).dump(), "{}") << "no rules, no rules member";
}

// One row of the reading table: an input and the text it should turn into after one read and one
// write.
struct ReadCase {
    // Used as the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* input;                     // a rule list in the field-number form
    std::optional<std::string> normalised; // what it writes back as; none when the text is rejected

    // GoogleTest finds this by argument-dependent lookup and shows the JSON input in failure
    // messages; otherwise it would print the raw bytes of the struct.
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.input; }
};

class RouteRuleJsonRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RouteRuleJsonRead, acceptsOrRejectsTheWholeText) {
    const auto result = routeRuleFromFieldNumberJsonText(std::string_view(GetParam().input));
    // A refused text has no message to compare, so the test ends here. If the text was accepted
    // after all, the failure shows what it was read as.
    if (!GetParam().normalised) {
        EXPECT_FALSE(result) << "accepted as " << routeRuleToFieldNumberJsonText(*result);
        return;
    }
    ASSERT_TRUE(result) << result.error().toStdString();
    EXPECT_EQ(routeRuleToFieldNumberJsonText(*result), *GetParam().normalised);
}

// An empty optional, which marks a row whose text must be refused.
const std::optional<std::string> kRejected;

// Conversions are lenient but bounded. A bool also takes 0, 1, "true" and "false", but not 2 or
// "yes". List order wraps modulo 2^32, so -1 becomes 4294967295 and -2 becomes 4294967294. An
// unknown singular enum number leaves the field unset, while an unknown protocol becomes 0 (tls),
// which keeps the element count: [2,9,"4",-1] gives [2,0,4,0]. Unknown numeric keys are skipped,
// even ones too long for an integer, but one non-numeric key refuses the whole text. Null counts
// as a wrong type, not as an absent field.
INSTANTIATE_TEST_SUITE_P(
    Cases, RouteRuleJsonRead,
    ::testing::Values(
        ReadCase{"emptyObject", "{}", "{}"}, ReadCase{"emptyRuleList", R"({"1":[]})", "{}"},
        ReadCase{"boolFromString", R"({"1":[{"2":"true"}]})", R"({"1":[{"2":true}]})"},
        ReadCase{"boolFromOne", R"({"1":[{"2":1}]})", R"({"1":[{"2":true}]})"},
        ReadCase{"boolFromZero", R"({"1":[{"2":0}]})", R"({"1":[{}]})"},
        ReadCase{"boolFromFalseString", R"({"1":[{"2":"false"}]})", R"({"1":[{}]})"},
        ReadCase{"boolFromTwo", R"({"1":[{"2":2}]})", kRejected},
        ReadCase{"boolFromOtherString", R"({"1":[{"2":"yes"}]})", kRejected},
        ReadCase{"numbersFromDecimalStrings", R"({"1":[{"1":"7","4":"3","9":"1"}]})", R"({"1":[{"1":7,"4":3,"9":1}]})"},
        ReadCase{"negativeListOrderWraps", R"({"1":[{"1":-1}]})", R"({"1":[{"1":4294967295}]})"},
        ReadCase{"negativeListOrderStringWraps", R"({"1":[{"1":"-2"}]})", R"({"1":[{"1":4294967294}]})"},
        ReadCase{"wholeFloatListOrder", R"({"1":[{"1":2.0}]})", R"({"1":[{"1":2}]})"},
        ReadCase{"fractionalListOrder", R"({"1":[{"1":1.5}]})", kRejected},
        ReadCase{"listOrderFromWordString", R"({"1":[{"1":"one"}]})", kRejected},
        ReadCase{"unknownSingularEnumsStayUnset", R"({"1":[{"3":"r","4":7,"9":"9"}]})", R"({"1":[{"3":"r"}]})"},
        ReadCase{"unknownProtocolReadsAsTls", R"({"1":[{"12":[2,9,"4",-1]}]})", R"({"1":[{"12":[2,0,4,0]}]})"},
        ReadCase{"enumFromBool", R"({"1":[{"4":true}]})", kRejected},
        ReadCase{"unknownFieldNumberIgnored", R"({"1":[{"3":"r","99":{"x":1}}],"7":"x"})", R"({"1":[{"3":"r"}]})"},
        ReadCase{"hugeFieldNumberIgnored", R"({"1":[{"99999999999999999999":1}]})", R"({"1":[{}]})"},
        ReadCase{"fieldNameInsteadOfNumber", R"({"1":[{"name":"r"}]})", kRejected},
        ReadCase{"nonNumericKeyInLaterRule", R"({"1":[{"2":true},{"x":1}]})", kRejected},
        ReadCase{"nonNumericTopLevelKey", R"({"rules":[]})", kRejected},
        ReadCase{"stringWhereArrayIsDue", R"({"1":[{"15":"example.org"}]})", kRejected},
        ReadCase{"arrayWhereStringIsDue", R"({"1":[{"3":["r"]}]})", kRejected},
        ReadCase{"numberInsideStringArray", R"({"1":[{"15":[1]}]})", kRejected},
        ReadCase{"nullValue", R"({"1":[{"3":null}]})", kRejected},
        ReadCase{"rulesNotAnArray", R"({"1":{}})", kRejected}, ReadCase{"ruleNotAnObject", R"({"1":[1]})", kRejected},
        ReadCase{"topLevelArray", "[]", kRejected}, ReadCase{"topLevelString", R"("{}")", kRejected},
        ReadCase{"notJson", R"({"1":[)", kRejected}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

TEST(RouteRuleJson, rejectionNamesTheOffendingField) {
    const auto result = routeRuleFromFieldNumberJsonText(std::string_view(R"({"1":[{"16":"example.com"}]})"));
    ASSERT_FALSE(result);
    // The message is compared in full, so rewording it in the reader breaks this test.
    EXPECT_EQ(result.error(), QStringLiteral("Rule field 16: expected an array"));
}

TEST(RouteRuleJson, singleRuleObjectsReadAndWrite) {
    // The outbound arrives as the string "3" and is written back as the number 3, so reading and
    // writing a rule normalises it just as it does inside a list.
    const auto rule = ruleFromFieldNumberJson(nlohmann::ordered_json::parse(R"({"4":"3","16":[".ads.example"]})"));
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->outbound(), config::block);
    EXPECT_EQ(ruleToFieldNumberJson(*rule).dump(), R"({"4":3,"16":[".ads.example"]})");
    EXPECT_FALSE(ruleFromFieldNumberJson(nlohmann::ordered_json::array()));
}

} // namespace
