/*
 * Turns bytes into Base64 text and back, six bits at a time. Encoding indexes the alphabet, and
 * decoding uses a table built from that same alphabet at compile time, so the two directions
 * cannot drift apart.
 */
#include "base64.h"

#include <array>
#include <cstdint>

namespace standin {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    // -1 marks a foreign character. Zero could not, since it is the value of 'A'.
    table.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    // '-' and '_' get the values of '+' and '/', so one text may even mix both alphabets.
    table['-'] = 62;
    table['_'] = 63;
    return table;
}

constexpr auto kDecode = makeDecodeTable();

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts through unsigned char keep a byte above 127 from being sign-extended over its
        // neighbours. "Man" gives 0x4D616E, which splits into 19, 22, 5, 46: "TWFu".
        const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                       static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += kAlphabet[n >> 6 & 63];
        out += kAlphabet[n & 63];
    }
    // One byte left fills two symbols, two bytes fill three: "M" becomes "TQ==" and "Ma" becomes
    // "TWE=".
    if (const auto rest = bytes.size() - i; rest > 0) {
        std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2)
            n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += rest == 2 ? kAlphabet[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    bool padding = false;
    for (const char c : text) {
        if (isSpace(c))
            continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        const auto value = kDecode[static_cast<unsigned char>(c)];
        if (value < 0 || padding) // a symbol after padding is as broken as a foreign one
            return std::nullopt;
        // bits counts what is not yet written, at most 6 between symbols, so whatever the shift
        // pushes off the top was written before. "TQ" brings 12 bits, writes 'M' and leaves 4 that
        // are dropped.
        buffer = buffer << 6 | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(buffer >> bits & 0xFF);
        }
    }
    if (bits >= 6) // one lone symbol cannot encode a byte
        return std::nullopt;
    return out;
}

} // namespace standin
