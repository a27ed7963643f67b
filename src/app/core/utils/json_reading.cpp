#include "core/utils/json_reading.h"

#include <nlohmann/json.hpp>

namespace {

// The deepest nesting of arrays and objects, looking at brackets outside strings only; stops counting once the
// limit is passed. Malformed text may be miscounted, but the parser refuses it anyway.
bool nestsWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth)
                return false;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace

std::expected<nlohmann::ordered_json, QString> readJsonDocument(QByteArrayView bytes, JsonReadLimits limits) {
    const std::string_view text(bytes.data(), static_cast<std::size_t>(bytes.size()));
    if (static_cast<qsizetype>(text.size()) > limits.maxBytes)
        return std::unexpected(QStringLiteral("JSON document larger than %1 bytes").arg(limits.maxBytes));
    if (!nestsWithin(text, limits.maxDepth))
        return std::unexpected(QStringLiteral("JSON document nested deeper than %1 levels").arg(limits.maxDepth));
    auto json = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded())
        return std::unexpected(QStringLiteral("not valid JSON"));
    return json;
}
