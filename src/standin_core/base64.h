#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace standin {

// Standard Base64 with padding and no line breaks.
std::string base64Encode(std::string_view bytes);

// Accepts the standard and the URL-safe alphabet, with or without padding; white space is skipped.
std::optional<std::string> base64Decode(std::string_view text);

} // namespace standin
