/*
 * Parses UTF-8 text with a callback that stops the parser, by throwing, at the first bracket
 * beyond the limit.
 */
#include "core/utils/bounded_json.h"

#include <stdexcept>

nlohmann::ordered_json parseBoundedJson(const QString& text, int maxDepth) {
    const QByteArray utf8 = text.toUtf8();
    return nlohmann::ordered_json::parse(
        utf8.begin(), utf8.end(),
        [maxDepth](int depth, nlohmann::ordered_json::parse_event_t event, nlohmann::ordered_json&) {
            // Depth is 0 at the outermost bracket: with maxDepth 2, [[1]] passes and [[[1]]]
            // throws at its third bracket.
            if ((event == nlohmann::ordered_json::parse_event_t::object_start ||
                 event == nlohmann::ordered_json::parse_event_t::array_start) &&
                depth >= maxDepth)
                throw std::runtime_error("JSON nests too deeply");
            return true;
        });
}
