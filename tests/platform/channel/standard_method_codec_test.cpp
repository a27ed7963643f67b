/*
 * Checks how method calls and their results are laid out on top of the value encoding. A call is
 * its name followed by its arguments; a result is an envelope whose first byte tells success from
 * error, followed by one value or by code, message and details. Values are taken through both
 * directions, a few are compared with exact bytes, and malformed input must give the right reason.
 */
#include "channel/standard_method_codec.h"

#include <gtest/gtest.h>

using platform::DecodeError;
using platform::EncodableList;
using platform::EncodableMap;
using platform::EncodableValue;
using platform::MethodCall;
using platform::MethodError;
using platform::MethodResult;
using platform::StandardMethodCodec;
using Reason = DecodeError::Reason;

namespace {

QByteArray methodHex(const char* text) {
    return QByteArray::fromHex(text);
}

} // namespace

TEST(StandardMethodCodec, methodCallIsTheNameThenTheArguments) {
    // The bytes are 07 04 and the four letters of "stop", then 00 for the null arguments, which
    // are written and not left out.
    EXPECT_EQ(StandardMethodCodec::encodeMethodCall({"stop", nullptr}).toHex(), methodHex("070473746f7000").toHex());
    const MethodCall call{"start", EncodableMap{{"configName", "Korvane"}, {"proxyOnly", false}}};
    EXPECT_EQ(StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(call)), call);
}

TEST(StandardMethodCodec, envelopesRoundTrip) {
    const MethodResult results[] = {
        EncodableValue(),
        EncodableValue(EncodableMap{{"status", "connected"}, {"port", 18020}}),
        MethodError{"MACOS_VPN", "Missing VPN configuration.", {}},
        MethodError{"E", "", EncodableList{1, "detail"}},
    };
    for (const MethodResult& result : results) {
        // Only errors and plain values have an envelope here. A NotImplemented result added to the
        // list would make std::get throw.
        const QByteArray bytes = std::holds_alternative<MethodError>(result)
                                     ? StandardMethodCodec::encodeErrorEnvelope(std::get<MethodError>(result))
                                     : StandardMethodCodec::encodeSuccessEnvelope(std::get<EncodableValue>(result));
        const auto decoded = StandardMethodCodec::decodeEnvelope(bytes);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message().toStdString();
        EXPECT_EQ(*decoded, result) << platform::debugText(result).toStdString();
    }
    // After the error mark 01 come "E" as 07 01 45, "m" as 07 01 6d, and 00 for the missing
    // details.
    EXPECT_EQ(StandardMethodCodec::encodeErrorEnvelope({"E", "m", {}}).toHex(), methodHex("0107014507016d00").toHex());
}

TEST(StandardMethodCodec, errorWithNullMessageHasAnEmptyMessage) {
    // The two zeros after the code are a null message and null details.
    const auto decoded = StandardMethodCodec::decodeEnvelope(methodHex("010701450000"));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, MethodResult(MethodError{"E", "", {}}));
}

// Each input has a single value too few, one too many, or one of the wrong type, and the reason
// must tell these apart.
TEST(StandardMethodCodec, malformedCallsAndEnvelopesAreRefused) {
    const struct {
        const char* name;
        bool isCall;
        QByteArray bytes;
        Reason reason;
    } cases[] = {
        {"call without arguments", true, methodHex("070178"), Reason::Truncated},
        {"call with an extra value", true, methodHex("0701780000"), Reason::TrailingBytes},
        {"call name not a string", true, methodHex("0100"), Reason::MalformedEnvelope},
        {"empty envelope", false, {}, Reason::Truncated},
        {"unknown envelope", false, methodHex("0200"), Reason::MalformedEnvelope},
        {"success with two values", false, methodHex("000000"), Reason::TrailingBytes},
        {"error code not a string", false, methodHex("01000000"), Reason::MalformedEnvelope},
        {"error message an int", false, methodHex("0107014503010000000000"), Reason::MalformedEnvelope},
        {"error without details", false, methodHex("0107014500"), Reason::Truncated},
    };
    for (const auto& c : cases) {
        // The two decoders return different types, so the error is copied here to be checked in
        // one place. It stays empty if the input was accepted, which fails the test.
        std::optional<DecodeError> error;
        if (c.isCall) {
            if (auto call = StandardMethodCodec::decodeMethodCall(c.bytes); !call)
                error = call.error();
        } else if (auto envelope = StandardMethodCodec::decodeEnvelope(c.bytes); !envelope) {
            error = envelope.error();
        }
        ASSERT_TRUE(error.has_value()) << c.name;
        EXPECT_EQ(error->reason, c.reason) << c.name << ": " << error->message().toStdString();
    }
}
