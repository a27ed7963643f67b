#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Hand-built Protocol Buffers wire bytes, so decoding is checked against the encoding rules rather than against
// the generated encoder itself.
namespace wire {

inline std::string varint(std::uint64_t value) {
    std::string bytes;
    do {
        std::uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value != 0)
            byte |= 0x80;
        bytes.push_back(static_cast<char>(byte));
    } while (value != 0);
    return bytes;
}

inline std::string varintField(int number, std::uint64_t value) {
    return varint(static_cast<std::uint64_t>(number) << 3) + varint(value);
}

inline std::string lengthField(int number, std::string_view payload) {
    return varint((static_cast<std::uint64_t>(number) << 3) | 2) + varint(payload.size()) + std::string(payload);
}

} // namespace wire
