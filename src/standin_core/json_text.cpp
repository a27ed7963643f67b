/*
 * Reads JSON text under size and nesting limits and prints values back within a size limit. Both
 * readers go through readJsonDocument, so they accept and refuse the same texts; readJson merely
 * drops the reason. Printing is a recursive walk that appends to one shared string and stops once
 * that string is too long.
 */
#include "json_text.h"

#include "core/utils/json_reading.h"

namespace standin {

namespace {

using Json = nlohmann::ordered_json;

constexpr int kIndentedLevels = 16;

// Bytes that are not valid UTF-8 become the replacement character; with its default handler dump
// would throw.
std::string compact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Returns false once out has grown past maxBytes.
bool print(const Json& value, int level, std::size_t maxBytes, std::string& out) {
    const bool container = value.is_object() || value.is_array();
    // Levels 0 to 15 are opened out; a container at level 16 goes on one line, and so do empty
    // ones, as {} or [].
    if (!container || value.empty() || level >= kIndentedLevels) {
        out += compact(value);
        return out.size() <= maxBytes;
    }
    const std::string inner(static_cast<std::size_t>(2 * (level + 1)), ' ');
    out += value.is_object() ? "{\n" : "[\n";
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first)
            out += ",\n";
        first = false;
        out += inner;
        if (value.is_object()) {
            // Dumped as a JSON string so that quotes and control characters in the key are
            // escaped.
            out += compact(Json(it.key()));
            out += ": ";
        }
        if (!print(it.value(), level + 1, maxBytes, out))
            return false;
    }
    out += '\n';
    out.append(static_cast<std::size_t>(2 * level), ' ');
    out += value.is_object() ? '}' : ']';
    return out.size() <= maxBytes;
}

} // namespace

std::expected<Json, std::string> readJsonText(std::string_view text) {
    // The files it reads are at most 64 MiB; the depth is what matters here.
    auto read = readJsonDocument(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                                 {.maxDepth = kMaxJsonDepth, .maxBytes = qsizetype{64} << 20});
    if (!read)
        return std::unexpected(read.error().toStdString());
    return std::move(*read);
}

std::optional<Json> readJson(std::string_view text) {
    auto read = readJsonText(text);
    return read ? std::optional(std::move(*read)) : std::nullopt;
}

std::optional<std::string> printJson(const Json& value, std::size_t maxBytes) {
    std::string out;
    if (!print(value, 0, maxBytes, out))
        return std::nullopt;
    return out;
}

} // namespace standin
