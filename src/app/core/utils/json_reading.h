#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <expected>
#include <string_view>
#include <nlohmann/json_fwd.hpp>

// The most values a JSON document from outside may hold (docs/http.md, "Limits").
inline constexpr qsizetype maxJsonElements = 4'000'000;

// Limits for a JSON document that comes from outside (a file, the network, the core, an import).
struct JsonReadLimits {
    int maxDepth = 64;
    qsizetype maxBytes = 16 * 1024 * 1024;
    // Values of every kind (containers, scalars) in the whole document: the memory a document takes once read
    // grows with them, far faster than with its bytes ("[0,0,…]" is some 50 bytes a value once read).
    qsizetype maxElements = maxJsonElements;
};

// The one way to read an untrusted JSON document: refuses a document above the size limit, nesting deeper than
// the depth limit or holding more values than the element limit before anything is built, and answers malformed text (a NUL byte anywhere, a number past a double
// included) with an error instead of throwing. Linear in the text: members are kept in order without the ordered
// object's search per member.
std::expected<nlohmann::ordered_json, QString> readJsonDocument(QByteArrayView bytes, JsonReadLimits limits = {});

// Whether the text's values stay within both limits, counted from its brackets and commas outside strings (an
// upper bound on the values, exact for well-formed text without empty containers); nothing is built. Malformed
// text may be miscounted, but the parser refuses it anyway.
struct JsonShape {
    bool withinDepth = true;
    bool withinElements = true;
};
JsonShape jsonShapeWithin(std::string_view text, int maxDepth, qsizetype maxElements);
