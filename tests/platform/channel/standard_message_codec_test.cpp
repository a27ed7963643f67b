/*
 * Checks the binary form of values in both directions: encoding is compared with exact bytes, and
 * decoding must return the same value or a precise error with a reason and a byte offset. Tables
 * hold the round trips and the malformed inputs, while loops try every cut of one sample message
 * and thousands of random changes to it. Other tests pin down limits on nesting and memory, text
 * that converters tend to alter, and reading several values in a row. The memory test needs the
 * address sanitizer, whose hooks count allocations.
 */
#include "channel/standard_message_codec.h"

#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <limits>
#include <random>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Nested inside the check for the macro, because a compiler without __has_feature could not parse
// its use in the same condition.
#define QUILLMARSH_HAS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QUILLMARSH_HAS_ASAN)
// GCC announces the sanitizer through this macro. The guard avoids a second definition where a
// compiler offers both signs.
#define QUILLMARSH_HAS_ASAN 1
#endif
#ifdef QUILLMARSH_HAS_ASAN
// From the address sanitizer's runtime (its header is not shipped with this compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

using platform::DecodeError;
using platform::EncodableList;
using platform::EncodableMap;
using platform::EncodableValue;
using platform::StandardMessageCodec;
using Reason = DecodeError::Reason;

namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Shaped like the host's VPN state map, with a nested map of byte blocks and a list.
EncodableValue sampleMessage() {
    return EncodableMap{
        {"available", true},
        {"status", "connected"},
        {"activation", "waitingForApproval"},
        {"message", QStringLiteral(u"Erlaube die Erweiterung – danke")},
        {"port", 18020},
        {"since", std::int64_t{1'700'000'000'000}},
        {"ratio", 0.25},
        {"resources", EncodableMap{{"geo.db", QByteArray("\x00\x01\xfe\xff", 4)}, {"empty", QByteArray()}}},
        {"tags", EncodableList{"a", nullptr, false}},
    };
}

// Builds lists that each hold one element, with a null in the innermost. Each level takes two
// bytes, the list type 0c and the count 01, so a depth of 2 gives 0c 01 0c 01 00 and the list at
// level n, counted from zero, starts at byte 2n.
QByteArray nested(int depth) {
    QByteArray out;
    for (int i = 0; i < depth; ++i)
        out += hex("0c01");
    return out + hex("00");
}

#ifdef QUILLMARSH_HAS_ASAN
// Adds up the heap allocations made while a test records them (through the sanitizer's allocation hooks).
std::atomic<bool> recording{false};
// Atomic because the hooks run on whichever thread allocates.
std::atomic<std::size_t> allocatedBytes{0};

// Once installed this is called for allocations of the whole process, so it counts only while
// recording is on.
void countAllocation(const volatile void*, std::size_t size) {
    if (recording.load(std::memory_order_relaxed))
        allocatedBytes.fetch_add(size, std::memory_order_relaxed);
}
// Freed memory is not subtracted: the sum is all that was requested during the run, not the peak
// in use.
void ignoreFree(const volatile void*) {}

// Runs the callable and returns the bytes requested meanwhile. The counter is cleared before
// recording starts, and recording stops before the result is read, so the caller's own checks are
// not counted.
template <typename F> std::size_t bytesAllocatedBy(F&& run) {
    // The static is initialised once for each callable type, so repeating a measurement does not
    // register the hooks again and count allocations twice.
    static const int installed = __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree);
    (void)installed;
    allocatedBytes = 0;
    recording = true;
    run();
    recording = false;
    return allocatedBytes.load();
}
#endif

} // namespace

// A value that must come back unchanged from encoding and decoding, with the name used for its
// test.
struct RoundTripCase {
    const char* name;
    EncodableValue value;
};

class CodecRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// The kind is compared as well as the value, so that an integer may not come back in another
// width. The NaN case passes only if EncodableValue compares NaN equal to itself, which a plain
// double does not.
TEST_P(CodecRoundTrip, decodesToTheSameValueAndKind) {
    const EncodableValue& value = GetParam().value;
    const auto decoded = StandardMessageCodec::decode(StandardMessageCodec::encode(value));
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message().toStdString();
    EXPECT_EQ(*decoded, value);
    EXPECT_EQ(decoded->kind(), value.kind());
    // Equality ignores map order and the sign of zero; the text form does not.
    EXPECT_EQ(decoded->debugText(), value.debugText());
    if (value.isDouble()) {
        EXPECT_EQ(std::signbit(decoded->toDouble()), std::signbit(value.toDouble()));
    }
}

// The integers lie on both sides of the 32-bit limits, where the encoding changes width. The
// strings of 253, 254, 65535 and 65536 characters lie on both sides of the points where the size
// field grows from one byte to three and then to five.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, CodecRoundTrip,
    testing::
        Values(
            RoundTripCase{"null", nullptr}, RoundTripCase{"true", true}, RoundTripCase{"false", false},
            RoundTripCase{"zero", 0}, RoundTripCase{"minusOne", -1},
            RoundTripCase{"int32Max", std::numeric_limits<std::int32_t>::max()},
            RoundTripCase{"int32Min", std::numeric_limits<std::int32_t>::min()},
            RoundTripCase{"justAboveInt32", std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1},
            RoundTripCase{"justBelowInt32", std::int64_t{std::numeric_limits<std::int32_t>::min()} - 1},
            RoundTripCase{"int64Max", std::numeric_limits<std::int64_t>::max()},
            RoundTripCase{"int64Min", std::numeric_limits<std::int64_t>::min()}, RoundTripCase{"doubleZero", 0.0},
            RoundTripCase{"negativeZero", -0.0}, RoundTripCase{"fraction", 0.1}, RoundTripCase{"tiny", 5e-324},
            RoundTripCase{"infinity", std::numeric_limits<double>::infinity()},
            RoundTripCase{"nan", std::numeric_limits<double>::quiet_NaN()}, RoundTripCase{"emptyString", ""},
            RoundTripCase{"nonAscii", QStringLiteral(u"Grüße, 世界 🌍")},
            RoundTripCase{"embeddedNul", QString(QChar(0)).append(u'x')}, RoundTripCase{"size253", QString(253, u'x')},
            RoundTripCase{"size254", QString(254, u'x')}, RoundTripCase{"size65535", QString(65535, u'x')},
            RoundTripCase{"size65536", QString(65536, u'x')}, RoundTripCase{"emptyBytes", QByteArray()},
            RoundTripCase{
                "allByteValues",
                [] {
                    QByteArray all;
                    for (int i = 0; i < 256; ++i)
                        all.append(static_cast<char>(i));
                    return all;
                }()},
            RoundTripCase{"emptyList", EncodableList{}}, RoundTripCase{"emptyMap", EncodableMap{}},
            RoundTripCase{"nested", EncodableList{EncodableValue(EncodableList{EncodableValue(EncodableList{1})}),
                                                  EncodableMap{{"k", EncodableList{}}}}},
            RoundTripCase{"stateMap", sampleMessage()}),
    [](const testing::TestParamInfo<RoundTripCase>& param) { return std::string(param.param.name); });

// Pins the layout: a type byte, then a size where needed, then the content, with numbers in
// little-endian order and no padding. For "hé" the size is 3 because it counts UTF-8 bytes, not
// characters. A size of 254 is written as fe and two bytes, fe 00, and 65536 as ff and four bytes,
// 00 00 01 00.
TEST(StandardMessageCodec, exactBytesOfSmallValues) {
    const struct {
        EncodableValue value;
        QByteArray bytes;
    } cases[] = {
        {nullptr, hex("00")},
        {true, hex("01")},
        {false, hex("02")},
        {1, hex("0301000000")},
        {-2, hex("03feffffff")},
        {std::int64_t{1} << 32, hex("040000000001000000")},
        {1.0, hex("06000000000000f03f")},
        {QStringLiteral(u"hé"), hex("070368c3a9")},
        {QByteArray("\x01\x02", 2), hex("08020102")},
        {EncodableList{1, nullptr}, hex("0c02030100000000")},
        {EncodableMap{{"a", true}, {"b", EncodableList{}}}, hex("0d02070161010701620c00")},
        {QString(254, u'x'), hex("07fefe00") + QByteArray(254, 'x')},
        {QString(65536, u'x'), hex("07ff00000100") + QByteArray(65536, 'x')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StandardMessageCodec::encode(c.value).toHex(), c.bytes.toHex()) << c.value;
}

// The sample is a map whose count promises nine entries, so no shorter piece of it can be a
// complete value.
TEST(StandardMessageCodec, everyCutOfAMessageIsRefused) {
    const QByteArray whole = StandardMessageCodec::encode(sampleMessage());
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        const auto decoded = StandardMessageCodec::decode(QByteArrayView(whole).first(cut));
        ASSERT_FALSE(decoded.has_value()) << "cut at " << cut;
        // Which reason applies depends on the place of the cut: a missing type byte or number is
        // Truncated, while a size or count that promises more than what is left is LengthTooLarge.
        EXPECT_TRUE(decoded.error().reason == Reason::Truncated || decoded.error().reason == Reason::LengthTooLarge)
            << "cut at " << cut << ": " << decoded.error().message().toStdString();
        EXPECT_LE(decoded.error().offset, cut);
    }
}

// Bytes that must be refused, with the reason and the position that the error has to report.
struct MalformedCase {
    const char* name;
    QByteArray bytes;
    Reason reason;
    qsizetype offset;
};

class CodecMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(CodecMalformed, givesADecodeError) {
    const auto decoded = StandardMessageCodec::decode(GetParam().bytes);
    ASSERT_FALSE(decoded.has_value()) << *decoded;
    EXPECT_EQ(decoded.error().reason, GetParam().reason) << decoded.error().message().toStdString();
    EXPECT_EQ(decoded.error().offset, GetParam().offset);
}

// A size error points at the size field and a type error at the type byte: 07 0a 61 62 promises
// ten bytes where two are left and fails at byte 1. Bad UTF-8 is reported where the text begins,
// at byte 2 in the short cases. In the repeated key case the first entry fills bytes 2 to 5, so
// the second key is reported at byte 6. The map that claims five entries has nine bytes left, but
// an entry needs at least two, so ten would be required.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CodecMalformed,
    testing::Values(MalformedCase{"empty", {}, Reason::Truncated, 0},
                    MalformedCase{"stringClaimsMore", hex("070a6162"), Reason::LengthTooLarge, 1},
                    MalformedCase{"string16BitClaim", hex("07feffff61"), Reason::LengthTooLarge, 1},
                    MalformedCase{"string32BitClaim", hex("07ffffffffff61"), Reason::LengthTooLarge, 1},
                    MalformedCase{"bytes32BitClaim", hex("08ffffffff7f00"), Reason::LengthTooLarge, 1},
                    MalformedCase{"listOfFourBillion", hex("0cffffffffff000000"), Reason::LengthTooLarge, 1},
                    MalformedCase{"mapLongerThanInput", hex("0d05070161010701620100"), Reason::LengthTooLarge, 1},
                    MalformedCase{"cutSize", hex("07ff0100"), Reason::Truncated, 2},
                    MalformedCase{"unknownType5", hex("05"), Reason::UnknownType, 0},
                    MalformedCase{"unknownType14", hex("0e00"), Reason::UnknownType, 0},
                    MalformedCase{"unknownTypeHigh", hex("ff"), Reason::UnknownType, 0},
                    MalformedCase{"unknownInsideList", hex("0c02000b"), Reason::UnknownType, 3},
                    MalformedCase{"trailingByte", hex("0000"), Reason::TrailingBytes, 1},
                    MalformedCase{"badUtf8", hex("0702c328"), Reason::InvalidUtf8, 2},
                    MalformedCase{"overlongUtf8", hex("0702c0af"), Reason::InvalidUtf8, 2},
                    MalformedCase{"cutUtf8Sequence", hex("0701c3"), Reason::InvalidUtf8, 2},
                    MalformedCase{"encodedSurrogate", hex("0703eda080"), Reason::InvalidUtf8, 2},
                    MalformedCase{"intMapKey", hex("0d01030100000000"), Reason::MapKeyNotString, 2},
                    MalformedCase{"duplicateKey", hex("0d020701610107016102"), Reason::DuplicateMapKey, 6},
                    MalformedCase{"tooDeep", nested(StandardMessageCodec::kMaxDepth + 1), Reason::TooDeep,
                                  2 * StandardMessageCodec::kMaxDepth},
                    MalformedCase{"farTooDeep", nested(100'000), Reason::TooDeep, 2 * StandardMessageCodec::kMaxDepth}),
    [](const testing::TestParamInfo<MalformedCase>& param) { return std::string(param.param.name); });

// Together with the case one level deeper in the table, this fixes the exact limit.
TEST(StandardMessageCodec, nestingUpToTheLimitIsAccepted) {
    const auto decoded = StandardMessageCodec::decode(nested(StandardMessageCodec::kMaxDepth));
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message().toStdString();
    EXPECT_EQ(decoded->toList().size(), 1u);
}

// The table has a repeated key in a map of two entries; this one has forty and puts the repetition
// at the very end.
TEST(StandardMessageCodec, repeatedKeyInALargeMapIsFound) {
    EncodableMap map;
    for (int i = 0; i < 40; ++i)
        map.insert(QString::number(i), i);
    QByteArray bytes = StandardMessageCodec::encode(map);
    // Rename key "39" (the last entry: 07 02 '3' '9' 03 27 00 00 00) to "38".
    const qsizetype last = bytes.lastIndexOf("\x07\x02"
                                             "39");
    ASSERT_GT(last, 0);
    // The key starts with its type and size bytes, so its second digit is three bytes after the
    // position found. The length stays the same and the rest of the message remains valid.
    bytes[last + 3] = '8';
    const auto decoded = StandardMessageCodec::decode(bytes);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().reason, Reason::DuplicateMapKey);
    EXPECT_EQ(decoded.error().offset, last);
}

TEST(StandardMessageCodec, corruptedBytesNeverCrash) {
    const QByteArray whole = StandardMessageCodec::encode(sampleMessage());
    // The fixed seed makes the same changes come up on each run with the same standard library, so
    // a failure can be repeated.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<qsizetype> position(0, whole.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = whole;
        // Rounds replace one, two or three bytes in turn. A position may be drawn twice or get the
        // value it already had, so some rounds change less.
        for (int flips = 1 + round % 3; flips > 0; --flips)
            bytes[position(random)] = static_cast<char>(byte(random));
        // Either outcome is fine; reading out of bounds or allocating wildly is what this guards against.
        const auto decoded = StandardMessageCodec::decode(bytes);
        if (decoded) {
            // Whatever is accepted must be a proper value, one that can be encoded and decoded
            // again without change.
            EXPECT_EQ(StandardMessageCodec::decode(StandardMessageCodec::encode(*decoded)), decoded);
        }
    }
}

// A string cut inside a surrogate pair (a name shortened by UTF-16 units) keeps every character: the broken half
// becomes U+FFFD, whether the string is short or long.
TEST(StandardMessageCodec, aLoneSurrogateBecomesAReplacementCharacterAtAnyLength) {
    // These are the two halves of one pair. Each text has just one of them, at its end or its
    // start, so neither can combine into a valid character.
    const QChar high(0xD83C);
    const QChar low(0xDF0D);
    const QString cases[] = {QStringLiteral("ab") + high, low + QStringLiteral("ab"), QString(300, u'x') + high,
                             low + QString(300, u'x')};
    for (const QString& text : cases) {
        const auto decoded = StandardMessageCodec::decode(StandardMessageCodec::encode(text));
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message().toStdString();
        QString expected = text;
        // Only the broken half is replaced, and the other characters must stay. In the long texts,
        // 300 letters and the three UTF-8 bytes of U+FFFD make 303 bytes, which needs the wider
        // size field.
        expected.replace(high, QChar::ReplacementCharacter).replace(low, QChar::ReplacementCharacter);
        EXPECT_EQ(decoded->toString(), expected) << "length " << text.size();
    }
}

// Lists nested to the limit, each declaring almost as many elements as the input has bytes, around one large block:
// decoding must not reserve room for every declared count at every level.
TEST(StandardMessageCodec, forgedCountsCostNoMoreMemoryThanTheInputHolds) {
#ifndef QUILLMARSH_HAS_ASAN
    GTEST_SKIP() << "counts allocations through the address sanitizer";
#else
    // Large enough that a count of 60000 is below the number of bytes left at each level, so the
    // size check lets it through and only the memory limit is tested.
    constexpr int kPadding = 64 * 1024;
    QByteArray bytes;
    for (int level = 0; level < StandardMessageCodec::kMaxDepth; ++level)
        bytes += hex("0cff") + hex("60ea0000"); // a list of 60000 elements
    bytes += hex("08ff") + hex("00000100") + QByteArray(kPadding, '\x5a'); // a block of 64 KiB
    // Carries the result out of the measured function, so that the checks on it run after
    // recording has stopped.
    std::optional<std::expected<EncodableValue, DecodeError>> decoded;
    const std::size_t allocated = bytesAllocatedBy([&] { decoded.emplace(StandardMessageCodec::decode(bytes)); });
    ASSERT_FALSE(decoded->has_value());
    // The innermost list gets the block as its first element and then finds the input at its end.
    EXPECT_EQ(decoded->error().reason, Reason::Truncated);
    // With 64 levels the input has 384 + 6 + 65536 = 65926 bytes, so the limit is 527408.
    // Reserving 60000 elements at each level would mean 3840000 elements, far over it even at one
    // byte each.
    EXPECT_LT(allocated, static_cast<std::size_t>(8 * bytes.size())) << "bytes allocated while decoding";
#endif
}

// A leading U+FEFF is text like any other character, at any length.
TEST(StandardMessageCodec, aLeadingByteOrderMarkIsKept) {
    // In UTF-8 this character is ef bb bf, which a converter may take for a byte order mark and
    // remove. The last text has nothing else and would then come back empty.
    for (const QString& text : QStringList{QStringLiteral(u"\uFEFFab"), QString(QChar(0xFEFF)) + QString(300, u'x'),
                                QString(QChar(0xFEFF))}) {
        const auto decoded = StandardMessageCodec::decode(StandardMessageCodec::encode(text));
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message().toStdString();
        EXPECT_EQ(decoded->toString(), text) << "length " << text.size();
    }
}

// Unlike decode, readValue accepts bytes after the value and moves the offset past what it read:
// five bytes for the integer, then three for the string, which ends at 8. The third read starts at
// the end of the input and must fail.
TEST(StandardMessageCodec, readValueWalksValuesInARow) {
    const QByteArray bytes = hex("0301000000") + hex("070178");
    qsizetype offset = 0;
    EXPECT_EQ(StandardMessageCodec::readValue(bytes, offset), EncodableValue(1));
    EXPECT_EQ(offset, 5);
    EXPECT_EQ(StandardMessageCodec::readValue(bytes, offset), EncodableValue("x"));
    EXPECT_EQ(offset, bytes.size());
    EXPECT_FALSE(StandardMessageCodec::readValue(bytes, offset).has_value());
    EXPECT_EQ(offset, bytes.size()) << "a failed read leaves the offset alone";
}

TEST(DecodeError, message) {
    EXPECT_EQ((DecodeError{Reason::Truncated, 7}.message()), QStringLiteral("truncated input at byte 7"));
    // In nested lists with two bytes per level, 128 is where the first list beyond 64 levels
    // starts.
    EXPECT_EQ((DecodeError{Reason::TooDeep, 128}.message()), QStringLiteral("nesting deeper than 64 at byte 128"));
}
