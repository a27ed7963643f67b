/*
 * Checks how the generated message classes read and write the binary protobuf encoding. Most tests
 * build the bytes by hand with the wire helpers, decode them, and look at the fields or compare
 * the bytes after encoding again. The rest fill a message through its setters and compare the
 * output with hand-built bytes. Between them they cover defaults, presence, unknown values, 64-bit
 * numbers, packed lists and maps, the places where two programs with different schemas could
 * disagree.
 */
#include "admin_bg_service.pb.h"
#include "kcore.pb.h"
#include "route_rule.pb.h"
#include "wire_bytes.h"

#include <functional>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using wire::lengthField;
using wire::varintField;

// A parse failure is recorded but doesn't stop the test, as the fatal assertions can't be used in
// a function that returns a value. The caller then goes on with whatever was parsed.
template <typename T> T decode(const std::string& bytes) {
    T message;
    EXPECT_TRUE(message.ParseFromString(bytes));
    return message;
}

// The top-level field numbers of encoded bytes, in the order they appear.
std::vector<int> fieldNumbers(const std::string& bytes) {
    // This set has no schema, so each field in the bytes is kept as unknown, in the order it was
    // read.
    google::protobuf::UnknownFieldSet fields;
    EXPECT_TRUE(fields.ParseFromString(bytes));
    std::vector<int> numbers;
    for (int i = 0; i < fields.field_count(); ++i)
        numbers.push_back(fields.field(i).number());
    return numbers;
}

TEST(WireMessages, absentFieldsReadAsTheZeroValue) {
    const auto info = decode<kcore::CoreInfoResponse>("");
    EXPECT_EQ(info.core_state(), kcore::STOPPED);
    EXPECT_EQ(info.message_type(), kcore::EMPTY);

    const auto rule = decode<config::Rule>(lengthField(3, "r"));
    EXPECT_EQ(rule.outbound(), config::proxy);
    EXPECT_EQ(rule.network(), config::all);
}

TEST(WireMessages, chainHopPresenceSurvivesEvenWhenEmpty) {
    // The inner field is the tag of a group; the outer one wraps that group as the first item of
    // the list.
    const auto withoutHop = decode<kcore::OutboundGroupList>(lengthField(1, lengthField(1, "select")));
    EXPECT_FALSE(withoutHop.has_chain_hop());
    EXPECT_EQ(withoutHop.items(0).tag(), "select");

    // Two bytes: the key 0x12 for field 2 with a length, then the length 0. Sub-messages track
    // presence, so this differs from no field at all.
    const std::string emptyHop = lengthField(2, "");
    const auto withHop = decode<kcore::OutboundGroupList>(emptyHop);
    ASSERT_TRUE(withHop.has_chain_hop());
    EXPECT_EQ(withHop.chain_hop().tag(), "");
    EXPECT_EQ(withHop.chain_hop().url_test_delay(), 0);
    EXPECT_FALSE(withHop.chain_hop().has_ipinfo());
    EXPECT_EQ(withHop.SerializeAsString(), emptyHop) << "an empty hop must still be encoded";
}

TEST(WireMessages, enumNumbersWithoutAValueSurviveARoundTrip) {
    const auto tooLarge = decode<kcore::FetchUrlResponse>(varintField(4, 9));
    EXPECT_EQ(tooLarge.error(), kcore::FETCH_URL_ERROR_TOO_LARGE);

    // No named error has the number 42. Proto3 enums are open, so the parser keeps the raw number
    // instead of dropping it or falling back to zero.
    const std::string bytes = varintField(1, 200) + varintField(4, 42);
    const auto unknown = decode<kcore::FetchUrlResponse>(bytes);
    EXPECT_FALSE(kcore::FetchUrlError_IsValid(unknown.error()));
    EXPECT_EQ(static_cast<int>(unknown.error()), 42);
    EXPECT_EQ(unknown.SerializeAsString(), bytes);

    // The same for a single enum field and for a packed list: 7 is no outbound, and 0x11 (17) is
    // no protocol.
    const std::string ruleBytes = varintField(4, 7) + lengthField(12, "\x02\x11");
    EXPECT_EQ(decode<config::Rule>(ruleBytes).SerializeAsString(), ruleBytes);
}

TEST(WireMessages, fieldsUnknownToTheReaderSurviveARoundTrip) {
    // Unknown fields are written after the known ones, so they have to come last in these bytes
    // for the comparison to hold.
    const std::string bytes = varintField(1, 1024) + varintField(99, 7) + lengthField(100, "future");
    EXPECT_EQ(decode<kcore::SystemInfo>(bytes).SerializeAsString(), bytes);
    EXPECT_EQ(decode<config::Rule>(lengthField(3, "r") + lengthField(40, "x")).SerializeAsString(),
              lengthField(3, "r") + lengthField(40, "x"));
}

// Pairs the bytes of one field with a function that decodes them and returns that field.
struct Int64Case {
    const char* name;
    std::string bytes;
    std::function<std::int64_t(const std::string&)> read;
};

TEST(WireMessages, int64FieldsKeepValuesBeyond32Bits) {
    // 2^40 + 3 is 1099511627779. Cut to 32 bits it would read as 3, so a field narrowed to int32
    // can't pass by chance.
    constexpr std::int64_t big = (std::int64_t{1} << 40) + 3;
    // Wraps a getter so that it decodes a fresh message on each call; the result is a plain
    // number, so the temporary message can go away at once.
    const auto systemInfo = [](auto getter) {
        return [getter](const std::string& b) { return std::invoke(getter, decode<kcore::SystemInfo>(b)); };
    };
    const auto outbound = [](auto getter) {
        return [getter](const std::string& b) { return std::invoke(getter, decode<kcore::OutboundInfo>(b)); };
    };
    const std::vector<Int64Case> cases = {
        {"SystemInfo.memory", varintField(1, big), systemInfo(&kcore::SystemInfo::memory)},
        {"SystemInfo.uplink", varintField(6, big), systemInfo(&kcore::SystemInfo::uplink)},
        {"SystemInfo.downlink", varintField(7, big), systemInfo(&kcore::SystemInfo::downlink)},
        {"SystemInfo.uplinkTotal", varintField(8, big), systemInfo(&kcore::SystemInfo::uplink_total)},
        {"SystemInfo.downlinkTotal", varintField(9, big), systemInfo(&kcore::SystemInfo::downlink_total)},
        {"OutboundInfo.upload", varintField(15, big), outbound(&kcore::OutboundInfo::upload)},
        {"OutboundInfo.download", varintField(16, big), outbound(&kcore::OutboundInfo::download)},
        {"OutboundInfo.uploadSpeed", varintField(19, big), outbound(&kcore::OutboundInfo::upload_speed)},
        {"OutboundInfo.downloadSpeed", varintField(21, big), outbound(&kcore::OutboundInfo::download_speed)},
        {"OutboundInfo.urlTestTime.seconds", lengthField(3, varintField(1, big)),
         [](const std::string& b) { return decode<kcore::OutboundInfo>(b).url_test_time().seconds(); }},
        {"LogMessage.time.seconds", lengthField(4, varintField(1, big)),
         [](const std::string& b) { return decode<kcore::LogMessage>(b).time().seconds(); }},
        {"SpeedTestRequest.size", varintField(2, big),
         [](const std::string& b) { return decode<kcore::SpeedTestRequest>(b).size(); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.read(c.bytes), big) << c.name;
}

TEST(WireMessages, protocolsArePackedAndAlsoReadUnpacked) {
    config::Rule rule;
    rule.add_protocols(config::quic);
    rule.add_protocols(config::dns);
    // Packed form: one key, a length of 2, then the values 2 and 4 without keys of their own.
    EXPECT_EQ(rule.SerializeAsString(), lengthField(12, "\x02\x04"));

    const auto unpacked = decode<config::Rule>(varintField(12, 2) + varintField(12, 4));
    ASSERT_EQ(unpacked.protocols_size(), 2);
    EXPECT_EQ(unpacked.protocols(0), config::quic);
    EXPECT_EQ(unpacked.protocols(1), config::dns);

    // A writer may mix both forms; the elements append in order.
    const auto mixed = decode<config::Rule>(varintField(12, 5) + lengthField(12, std::string("\x00\x01", 2)));
    // One unpacked 5 followed by a packed 0 and 1 gives 5, 0, 1. The packed bytes need an explicit
    // length because a leading zero byte would end a plain C string.
    ASSERT_EQ(mixed.protocols_size(), 3);
    EXPECT_EQ(mixed.protocols(0), config::bittorrent);
    EXPECT_EQ(mixed.protocols(2), config::http);
}

TEST(WireMessages, unsetMapsEncodeNoFieldAndEntriesUseKeyOneValueTwo) {
    adminbgservice::AdminBgStartRequest request;
    request.set_config_name("Home");
    request.set_settings_json("{}");
    request.set_disable_memory_limit(true);
    request.set_owner_pid(4321);
    // Number 11, the resources map, is missing because an empty map writes nothing.
    EXPECT_EQ(fieldNumbers(request.SerializeAsString()), (std::vector<int>{9, 10, 12, 13}));

    // The zero byte and the byte 0xff, which is not valid UTF-8, show that map values are carried
    // as raw bytes.
    const std::string blob("\x00\xff\x01", 3);
    (*request.mutable_resources())["geo.db"] = blob;
    kcore::ExportDiagnosticsRequest diagnostics;
    (*diagnostics.mutable_extra_files())["geo.db"] = blob;
    (*diagnostics.mutable_generic_files())["geo.db"] = blob;

    // On the wire a map is a repeated message, one per entry, with the key in field 1 and the
    // value in field 2.
    const std::string entry = lengthField(1, "geo.db") + lengthField(2, blob);
    // Searches for the entry because the request also holds the fields set above.
    EXPECT_NE(request.SerializeAsString().find(lengthField(11, entry)), std::string::npos);
    // Each map has a single entry, so the whole output can be compared; with more, the order of
    // entries would not be guaranteed.
    EXPECT_EQ(diagnostics.SerializeAsString(), lengthField(2, entry) + lengthField(5, entry));
}

} // namespace
