#include "features/route_rules/rule_json.h"

#include "core/utils/json_reading.h"

#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>
#include <nlohmann/json.hpp>

namespace {

using google::protobuf::FieldDescriptor;
using Json = nlohmann::ordered_json;
using rule_json::InvalidRuleJson;

[[noreturn]] void reject(const std::string& why) {
    throw InvalidRuleJson(why);
}

Json fieldValue(const config::Rule& rule, const FieldDescriptor* field) {
    const auto* reflection = rule.GetReflection();
    if (field->is_repeated()) {
        Json array = Json::array();
        const int size = reflection->FieldSize(rule, field);
        for (int i = 0; i < size; ++i) {
            if (field->cpp_type() == FieldDescriptor::CPPTYPE_ENUM)
                array.push_back(reflection->GetRepeatedEnumValue(rule, field, i));
            else
                array.push_back(reflection->GetRepeatedString(rule, field, i));
        }
        return array;
    }
    switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_UINT32:
        return reflection->GetUInt32(rule, field);
    case FieldDescriptor::CPPTYPE_BOOL:
        return reflection->GetBool(rule, field);
    case FieldDescriptor::CPPTYPE_ENUM:
        return reflection->GetEnumValue(rule, field);
    default:
        return reflection->GetString(rule, field);
    }
}

// A JSON number or a text of decimal digits (with an optional minus sign).
std::optional<qint64> wholeNumber(const Json& value) {
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (d == std::floor(d) && std::abs(d) < 9.0e15)
            return static_cast<qint64>(d);
        return std::nullopt;
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        const auto digits = text.starts_with('-') ? text.substr(1) : text;
        if (digits.empty() || digits.size() > 18 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return std::stoll(text);
    }
    return std::nullopt;
}

bool readBool(const Json& value) {
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text == "true" || text == "false")
            return text == "true";
    }
    if (const auto n = value.is_number() ? wholeNumber(value) : std::nullopt; n && (*n == 0 || *n == 1))
        return *n == 1;
    reject("not a boolean");
}

void readField(config::Rule& rule, const FieldDescriptor* field, const Json& value) {
    const auto* reflection = rule.GetReflection();
    if (field->is_repeated()) {
        if (!value.is_array())
            reject("a list field holds no array");
        for (const Json& item : value) {
            if (field->cpp_type() == FieldDescriptor::CPPTYPE_ENUM) {
                const auto n = wholeNumber(item);
                if (!n)
                    reject("a list item is no number");
                // An unknown protocol reads as the enumeration's first value.
                const bool known = field->enum_type()->FindValueByNumber(static_cast<int>(*n)) != nullptr &&
                                   *n >= 0 && *n <= std::numeric_limits<int>::max();
                reflection->AddEnumValue(&rule, field, known ? static_cast<int>(*n) : 0);
            } else {
                if (!item.is_string())
                    reject("a list item is no text");
                reflection->AddString(&rule, field, item.get<std::string>());
            }
        }
        return;
    }
    switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_UINT32: {
        const auto n = wholeNumber(value);
        if (!n)
            reject("the list order is no number");
        // Negative orders wrap around as the wire form's unsigned numbers do.
        reflection->SetUInt32(&rule, field, static_cast<quint32>(static_cast<quint64>(*n)));
        return;
    }
    case FieldDescriptor::CPPTYPE_BOOL:
        reflection->SetBool(&rule, field, readBool(value));
        return;
    case FieldDescriptor::CPPTYPE_ENUM: {
        const auto n = wholeNumber(value);
        if (!n)
            reject("an enumeration value is no number");
        if (*n >= 0 && *n <= std::numeric_limits<int>::max() &&
            field->enum_type()->FindValueByNumber(static_cast<int>(*n)))
            reflection->SetEnumValue(&rule, field, static_cast<int>(*n));
        return;
    }
    default:
        if (!value.is_string())
            reject("a text field holds no text");
        reflection->SetString(&rule, field, value.get<std::string>());
    }
}

// The field a key names; none for a number that names no field. A key that is no decimal number rejects the text.
const FieldDescriptor* fieldOfKey(const google::protobuf::Descriptor* message, const std::string& key) {
    if (key.empty() || key.size() > 9 || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
        reject("a key is no field number");
    return message->FindFieldByNumber(std::stoi(key));
}

config::Rule readRule(const Json& object) {
    if (!object.is_object())
        reject("a rule is no object");
    config::Rule rule;
    for (const auto& [key, value] : object.items()) {
        if (const auto* field = fieldOfKey(config::Rule::descriptor(), key))
            readField(rule, field, value);
    }
    return rule;
}

} // namespace

namespace rule_json {

QByteArray write(const QList<config::Rule>& rules) {
    Json array = Json::array();
    const auto* descriptor = config::Rule::descriptor();
    for (const auto& rule : rules) {
        Json object = Json::object();
        const auto* reflection = rule.GetReflection();
        for (int i = 0; i < descriptor->field_count(); ++i) {
            const auto* field = descriptor->field(i);
            const bool present =
                field->is_repeated() ? reflection->FieldSize(rule, field) > 0 : reflection->HasField(rule, field);
            if (present)
                object[std::to_string(field->number())] = fieldValue(rule, field);
        }
        array.push_back(std::move(object));
    }
    Json root = Json::object();
    if (!array.empty())
        root["1"] = std::move(array);
    return QByteArray::fromStdString(root.dump());
}

QList<config::Rule> read(QByteArrayView text) {
    auto document = readJsonDocument(text, {.maxDepth = 8, .maxBytes = maxImportBytes});
    if (!document)
        reject(document.error().toStdString());
    if (!document->is_object())
        reject("the text is no object");
    QList<config::Rule> rules;
    for (const auto& [key, value] : document->items()) {
        const auto* field = fieldOfKey(config::RouteRule::descriptor(), key);
        if (!field)
            continue;
        if (!value.is_array())
            reject("the rules are no array");
        if (static_cast<qsizetype>(value.size()) > maxImportRules)
            reject("too many rules");
        rules.clear();
        rules.reserve(static_cast<qsizetype>(value.size()));
        for (const Json& item : value)
            rules.append(readRule(item));
    }
    return rules;
}

QString sharePayload(const QList<config::Rule>& rules) {
    const Json literal = write(rules).toStdString();
    return QString::fromLatin1(QByteArray::fromStdString(literal.dump()).toBase64());
}

QString shareLink(const QList<config::Rule>& rules) {
    return QStringLiteral("korvane:///settings/routing-options?routeRule=") +
           QString::fromLatin1(QUrl::toPercentEncoding(sharePayload(rules)));
}

QList<config::Rule> readPayload(const QString& payload) {
    if (payload.size() > maxImportBytes * 2)
        reject("the payload is too large");
    const QByteArray base64 = payload.toLatin1();
    if (base64.size() % 4 != 0 || payload != QString::fromLatin1(base64))
        reject("the payload is no padded Base64");
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::Base64Encoding |
                                                              QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        decoded = QByteArray::fromBase64Encoding(base64, QByteArray::Base64UrlEncoding |
                                                             QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        reject("the payload is no Base64");
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError())
        reject("the payload is no UTF-8");
    auto literal = readJsonDocument(text.toUtf8(), {.maxDepth = 2, .maxBytes = maxImportBytes * 2});
    if (!literal)
        reject(literal.error().toStdString());
    if (!literal->is_string())
        reject("the payload holds no JSON text");
    return read(QByteArrayView(literal->get_ref<const std::string&>()));
}

std::optional<QString> payloadOfLink(const QString& text) {
    const QUrl url(text.trimmed());
    const QUrlQuery query(url);
    if (!url.isValid() || !query.hasQueryItem(QStringLiteral("routeRule")))
        return std::nullopt;
    return query.queryItemValue(QStringLiteral("routeRule"), QUrl::FullyDecoded);
}

} // namespace rule_json
