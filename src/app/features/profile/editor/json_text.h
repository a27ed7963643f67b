#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <expected>
#include <string>
#include <utility>

// Text forms of the configuration editor's values.
namespace json_editor {

using Json = nlohmann::ordered_json;

// The indent of a depth and of its members: two blanks per level.
std::pair<std::string, std::string> indentOf(int depth);

// The text view's printer: objects and lists over several lines, two blanks per level, every member's value
// right after its ": " (so a nested container carries its own indent there). The top call is depth 0 and last.
std::string printJson(const Json& value, int depth = 0, bool isLast = true);
QString printed(const Json& value);

// A scalar as a row shows it: strings bare, null as "null", numbers and booleans as JSON.
QString displayText(const Json& value);

// What a committed value field holds: the trimmed text as a number when it reads as one (signed decimal,
// "0x" hexadecimal, decimal real with fraction and exponent), otherwise as a string ("NaN" and "Infinity" too,
// which JSON cannot hold).
Json valueFromText(const QString& text);

// The collapsed object's summary: "{type [tag]}", or the first 20 characters of its text when it has no tag.
QString childSummary(const Json& object, bool expanded);

// A configuration text read with bounds on size and nesting; the reason when it cannot be read.
std::expected<Json, QString> parseBounded(const QString& text);

} // namespace json_editor
