#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

// Nesting the client itself reads (its HTTP client and its profile editor); anything deeper is refused before a
// value is built (the parser recurses per level, and 100,000 levels exhaust the stack).
constexpr int kMaxJsonDepth = 256;

// The document when it is valid JSON nested at most kMaxJsonDepth deep; else why not (the client's own reader).
std::expected<nlohmann::ordered_json, std::string> readJsonText(std::string_view text);
// The same, nothing on failure.
std::optional<nlohmann::ordered_json> readJson(std::string_view text);

// Indented by two per level for the first levels only; deeper values stay on their line. Indenting every level
// makes the text grow with the square of the depth. Nothing when the text would pass maxBytes (it stops there).
std::optional<std::string> printJson(const nlohmann::ordered_json& value, std::size_t maxBytes);

} // namespace standin
