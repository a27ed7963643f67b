/*
 * Turns a rule list into field-number JSON text and share links, and reads both back. Writing adds
 * layers: the JSON text becomes a JSON string literal, then Base64, then a percent-encoded query
 * value. Reading removes them in reverse and ends in the same read() that takes plain text. A
 * failed check on the way throws InvalidRuleJson, so a caller gets the whole list or nothing.
 */
#include "features/route_rules/rule_json.h"

#include "core/utils/json_reading.h"
#include "korvanecore/route_rule_json.h"

#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

namespace {

using rule_json::InvalidRuleJson;

[[noreturn]] void rejectRuleText(const std::string& why) {
    throw InvalidRuleJson(why);
}

} // namespace

namespace rule_json {

QByteArray write(const QList<config::Rule>& rules) {
    config::RouteRule message;
    for (const auto& rule : rules)
        *message.add_rules() = rule;
    return QByteArray::fromStdString(routeRuleToFieldNumberJsonText(message));
}

QList<config::Rule> read(QByteArrayView text) {
    if (text.size() > maxImportBytes)
        rejectRuleText("the text is too large");
    const auto message = routeRuleFromFieldNumberJsonText(std::string_view(text.data(), size_t(text.size())));
    if (!message)
        rejectRuleText(message.error().toStdString());
    if (message->rules_size() > maxImportRules)
        rejectRuleText("too many rules");
    return {message->rules().begin(), message->rules().end()};
}

QString sharePayload(const QList<config::Rule>& rules) {
    // Assigning a string makes a JSON string value, not a parsed object, so dump() below quotes
    // and escapes the text.
    const nlohmann::ordered_json literal = write(rules).toStdString();
    return QString::fromLatin1(QByteArray::fromStdString(literal.dump()).toBase64());
}

QString shareLink(const QList<config::Rule>& rules) {
    return QStringLiteral("korvane:///settings/routing-options?routeRule=") +
           QString::fromLatin1(QUrl::toPercentEncoding(sharePayload(rules)));
}

QList<config::Rule> readPayload(const QString& payload) {
    // Twice the text limit leaves room for Base64, which turns 3 bytes into 4 characters, and for
    // the escaped quotes.
    if (payload.size() > maxImportBytes * 2)
        rejectRuleText("the payload is too large");
    const QByteArray base64 = payload.toLatin1();
    // toLatin1() cannot keep characters outside Latin-1, so the comparison finds them. The length
    // rule demands padding: "YQ==" passes, "YQ" does not.
    if (base64.size() % 4 != 0 || payload != QString::fromLatin1(base64))
        rejectRuleText("the payload is no padded Base64");
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::Base64Encoding |
                                                              QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        decoded = QByteArray::fromBase64Encoding(base64, QByteArray::Base64UrlEncoding |
                                                             QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        rejectRuleText("the payload is no Base64");
    // Stateless makes a sequence cut off at the end an error. The conversion runs when the result
    // becomes a QString, so hasError() must come after it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError())
        rejectRuleText("the payload is no UTF-8");
    auto literal = readJsonDocument(text.toUtf8(), {.maxDepth = 2, .maxBytes = maxImportBytes * 2});
    if (!literal)
        rejectRuleText(literal.error().toStdString());
    if (!literal->is_string())
        rejectRuleText("the payload holds no JSON text");
    return read(QByteArrayView(literal->get_ref<const std::string&>()));
}

std::optional<QString> payloadOfLink(const QString& text) {
    // Scheme and path are not compared: a valid URL with the parameter is enough.
    const QUrl url(text.trimmed());
    const QUrlQuery query(url);
    if (!url.isValid() || !query.hasQueryItem(QStringLiteral("routeRule")))
        return std::nullopt;
    return query.queryItemValue(QStringLiteral("routeRule"), QUrl::FullyDecoded);
}

} // namespace rule_json
