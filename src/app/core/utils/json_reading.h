#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <expected>
#include <nlohmann/json_fwd.hpp>

// Limits for a JSON document that comes from outside (a file, the network, the core, an import).
struct JsonReadLimits {
    int maxDepth = 64;
    qsizetype maxBytes = 16 * 1024 * 1024;
};

// The one way to read an untrusted JSON document: refuses a document above the size limit or nesting deeper than
// the depth limit before it is parsed, and answers malformed text (a NUL byte anywhere, a number past a double
// included) with an error instead of throwing. Linear in the text: members are kept in order without the ordered
// object's search per member.
std::expected<nlohmann::ordered_json, QString> readJsonDocument(QByteArrayView bytes, JsonReadLimits limits = {});
