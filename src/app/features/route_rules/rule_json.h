#pragma once

#include "route_rule.pb.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>

// The portable forms of a rule list: the field-number JSON text (objects keyed by field numbers as decimal text)
// and the share link that carries it.
namespace rule_json {

// A text that is no rule list; the message says why (for the log, never shown).
class InvalidRuleJson : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most a list may hold when it comes from outside; a larger one is refused as a whole.
inline constexpr qsizetype maxImportBytes = 8 * 1024 * 1024;
inline constexpr qsizetype maxImportRules = 10'000;

// Compact JSON, keys in field-number order; default values and empty lists left out.
QByteArray write(const QList<config::Rule>& rules);
// Leniently typed (booleans and numbers also as text, unknown field numbers ignored), otherwise strict: a key that
// is no number or a value of the wrong kind rejects the whole text. Throws InvalidRuleJson.
QList<config::Rule> read(QByteArrayView text);

// "korvane:///settings/routing-options?routeRule=<payload>"
QString shareLink(const QList<config::Rule>& rules);
// The payload: Base64 (standard, padded) of the rule JSON text written as a JSON string literal.
QString sharePayload(const QList<config::Rule>& rules);
// Back from a payload (standard or URL-safe Base64, padding required); throws InvalidRuleJson.
QList<config::Rule> readPayload(const QString& payload);
// The "routeRule" query parameter of a link, decoded; none when the text has none.
std::optional<QString> payloadOfLink(const QString& text);

} // namespace rule_json
