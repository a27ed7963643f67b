/*
 * Converts route-rule messages to and from JSON keyed by field number, using protobuf reflection
 * instead of code for each field. Reading walks the JSON object, finds each key's field in the
 * descriptor and converts the value by the field's C++ type, recursing into nested messages;
 * writing walks the descriptor's fields in the same recursive way. Bad input travels as ReadError
 * up to readMessage, which turns it into the returned failure text. A field type outside the
 * handled ones raises std::logic_error, which passes through to the caller.
 */
#include "korvanecore/route_rule_json.h"

#include "core/utils/json_reading.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <google/protobuf/util/json_util.h>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// Raised inside the reader only; the public functions turn it into their failure text.
struct ReadError {
    std::string text;
};

// Names a field by message and number, because the number is what the reader of the JSON text sees
// as the key.
std::string describe(const FieldDescriptor& field) {
    return field.containing_type()->name() + " field " + std::to_string(field.number());
}

[[noreturn]] void reject(const FieldDescriptor& field, std::string_view expected) {
    throw ReadError{describe(field) + ": expected " + std::string(expected)};
}

// The whole text must be one number within 64 bits: "-5" gives -5, while "", "+5", " 5" and "12a"
// give nothing.
std::optional<std::int64_t> parseDecimal(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

// A JSON number or a decimal string; fractions and values beyond 64 bits are refused.
std::int64_t readInteger(const FieldDescriptor& field, const Json& value) {
    // Tested before is_number_integer(), which is also true for unsigned numbers; without this
    // branch a value above 2^63 - 1 would turn negative instead of being refused.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(number);
    } else if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    } else if (value.is_number_float()) {
        // A float counts when it has no fraction: 3.0 reads as 3, 3.5 is refused. The range is
        // checked before the cast, since casting a double that does not fit is undefined.
        const double number = value.get<double>();
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (std::isfinite(number) && number == std::trunc(number) && number >= -9223372036854775808.0 &&
            number < 9223372036854775808.0)
            return static_cast<std::int64_t>(number);
    } else if (value.is_string()) {
        if (const auto number = parseDecimal(value.get_ref<const std::string&>()))
            return *number;
    }
    reject(field, "an integer");
}

bool readBool(const FieldDescriptor& field, const Json& value) {
    if (value.is_boolean())
        return value.get<bool>();
    // Just these two spellings count as text; "1" in quotes is refused although the bare number 1
    // is accepted.
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text == "true" || text == "false")
            return text == "true";
    } else if (value.is_number()) {
        const double number = value.get<double>();
        if (number == 0 || number == 1)
            return number == 1;
    }
    reject(field, "a boolean");
}

const std::string& readString(const FieldDescriptor& field, const Json& value) {
    if (!value.is_string())
        reject(field, "a string");
    // Refers to the string inside `value`, so the result is valid only as long as that JSON is.
    return value.get_ref<const std::string&>();
}

// The enumeration number when the enumeration has it.
std::optional<int> readKnownEnum(const FieldDescriptor& field, const Json& value) {
    const std::int64_t number = readInteger(field, value);
    // Checked before narrowing: 4294967297 cut to 32 bits would be 1 and could pass for a known
    // value. A value that is no integer at all has already been rejected by readInteger.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return std::nullopt;
    if (field.enum_type()->FindValueByNumber(static_cast<int>(number)) == nullptr)
        return std::nullopt;
    return static_cast<int>(number);
}

// Declared ahead because reading a nested message leads back here from readSingular and
// readElement.
void readObject(Message& message, const Json& object);

// Sets one non-repeated field. The reflection setter must match the field's C++ type, as protobuf
// aborts on a mismatch, hence the switch.
void readSingular(Message& message, const FieldDescriptor& field, const Json& value) {
    const auto* reflection = message.GetReflection();
    switch (field.cpp_type()) {
    case FieldDescriptor::CPPTYPE_UINT32:
        // Wraps modulo 2^32, so a negative list order becomes its unsigned counterpart.
        reflection->SetUInt32(&message, &field, static_cast<std::uint32_t>(readInteger(field, value)));
        return;
    case FieldDescriptor::CPPTYPE_BOOL:
        reflection->SetBool(&message, &field, readBool(field, value));
        return;
    case FieldDescriptor::CPPTYPE_STRING:
        reflection->SetString(&message, &field, readString(field, value));
        return;
    case FieldDescriptor::CPPTYPE_ENUM:
        // An unknown number leaves the field as it was, which for a fresh message means unset.
        if (const auto number = readKnownEnum(field, value))
            reflection->SetEnumValue(&message, &field, *number);
        return;
    case FieldDescriptor::CPPTYPE_MESSAGE:
        // MutableMessage creates the nested message before it is read, so an empty object still
        // marks the field as present.
        readObject(*reflection->MutableMessage(&message, &field), value);
        return;
    default:
        // Concerns the message definition, not the input, so it is no ReadError and is not
        // reported as failure text.
        throw std::logic_error(describe(field) + ": type not supported by the field-number form");
    }
}

// The counterpart of readSingular for arrays: each call appends one element, so the array's order
// is kept.
void readElement(Message& message, const FieldDescriptor& field, const Json& value) {
    const auto* reflection = message.GetReflection();
    switch (field.cpp_type()) {
    case FieldDescriptor::CPPTYPE_UINT32:
        // Wraps like the singular case: -1 becomes 4294967295 and 4294967296 becomes 0.
        reflection->AddUInt32(&message, &field, static_cast<std::uint32_t>(readInteger(field, value)));
        return;
    case FieldDescriptor::CPPTYPE_BOOL:
        reflection->AddBool(&message, &field, readBool(field, value));
        return;
    case FieldDescriptor::CPPTYPE_STRING:
        reflection->AddString(&message, &field, readString(field, value));
        return;
    case FieldDescriptor::CPPTYPE_ENUM:
        // An element cannot be left out without shifting the others, so an unknown number reads as the first value.
        reflection->AddEnumValue(&message, &field,
                                 readKnownEnum(field, value).value_or(field.enum_type()->value(0)->number()));
        return;
    case FieldDescriptor::CPPTYPE_MESSAGE:
        readObject(*reflection->AddMessage(&message, &field), value);
        return;
    default:
        throw std::logic_error(describe(field) + ": type not supported by the field-number form");
    }
}

// Admits ASCII digits only, with no sign, so parseDecimal can then fail on a key only when the
// number is too large.
bool isDecimalKey(std::string_view key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void readObject(Message& message, const Json& object) {
    const auto* descriptor = message.GetDescriptor();
    // Applies at every level, so a nested message given as null or as an array is refused too.
    if (!object.is_object())
        throw ReadError{descriptor->name() + ": expected an object"};
    for (const auto& [key, value] : object.items()) {
        if (!isDecimalKey(key))
            throw ReadError{descriptor->name() + ": key \"" + key + "\" is not a field number"};
        // Leading zeros vanish here: "1" and "01" name the same field. A later scalar then
        // replaces the earlier one, while array elements are added to those already read.
        const auto number = parseDecimal(key);
        // A key beyond the int range counts as unknown; narrowing it first could land on a real
        // field, as 4294967297 would on field 1.
        const FieldDescriptor* field = number && *number <= std::numeric_limits<int>::max()
                                           ? descriptor->FindFieldByNumber(static_cast<int>(*number))
                                           : nullptr;
        // Skipped without looking at the value, so content under an unknown number cannot cause a
        // rejection.
        if (field == nullptr)
            continue;
        if (!field->is_repeated()) {
            readSingular(message, *field, value);
            continue;
        }
        // A lone value is not taken as an array of one, and null is refused as well.
        if (!value.is_array())
            reject(*field, "an array");
        for (const auto& element : value)
            readElement(message, *field, element);
    }
}

// Fills a local message, so a failure halfway through drops the partial result and the caller gets
// either a whole message or the text.
template <typename T> std::expected<T, QString> readMessage(const Json& object) {
    T message;
    try {
        readObject(message, object);
    } catch (const ReadError& error) {
        return std::unexpected(QString::fromStdString(error.text));
    }
    return message;
}

// The descriptor lists fields in declaration order; sorting makes the output's key order depend on
// the numbers alone.
std::vector<const FieldDescriptor*> fieldsByNumber(const google::protobuf::Descriptor& descriptor) {
    std::vector<const FieldDescriptor*> fields;
    for (int i = 0; i < descriptor.field_count(); ++i)
        fields.push_back(descriptor.field(i));
    std::ranges::sort(fields, {}, &FieldDescriptor::number);
    return fields;
}

Json writeObject(const Message& message);

// Converts one element of a repeated field. Enumerations are written as their stored number,
// without checking that it is a known value.
Json writeElement(const Message& message, const FieldDescriptor& field, int index) {
    const auto* reflection = message.GetReflection();
    switch (field.cpp_type()) {
    case FieldDescriptor::CPPTYPE_UINT32:
        return reflection->GetRepeatedUInt32(message, &field, index);
    case FieldDescriptor::CPPTYPE_BOOL:
        return reflection->GetRepeatedBool(message, &field, index);
    case FieldDescriptor::CPPTYPE_STRING:
        return reflection->GetRepeatedString(message, &field, index);
    case FieldDescriptor::CPPTYPE_ENUM:
        return reflection->GetRepeatedEnumValue(message, &field, index);
    case FieldDescriptor::CPPTYPE_MESSAGE:
        return writeObject(reflection->GetRepeatedMessage(message, &field, index));
    default:
        throw std::logic_error(describe(field) + ": type not supported by the field-number form");
    }
}

// Called for present fields only; for an unset one the getters would return the default.
Json writeSingular(const Message& message, const FieldDescriptor& field) {
    const auto* reflection = message.GetReflection();
    switch (field.cpp_type()) {
    case FieldDescriptor::CPPTYPE_UINT32:
        return reflection->GetUInt32(message, &field);
    case FieldDescriptor::CPPTYPE_BOOL:
        return reflection->GetBool(message, &field);
    case FieldDescriptor::CPPTYPE_STRING:
        return reflection->GetString(message, &field);
    case FieldDescriptor::CPPTYPE_ENUM:
        return reflection->GetEnumValue(message, &field);
    case FieldDescriptor::CPPTYPE_MESSAGE:
        return writeObject(reflection->GetMessage(message, &field));
    default:
        throw std::logic_error(describe(field) + ": type not supported by the field-number form");
    }
}

// Relies on ordered_json keeping insertion order: keys come out as the sorted fields are visited,
// so fields 2 and 10 appear as "2", "10", not in text order.
Json writeObject(const Message& message) {
    const auto* reflection = message.GetReflection();
    Json object = Json::object();
    for (const FieldDescriptor* field : fieldsByNumber(*message.GetDescriptor())) {
        const std::string key = std::to_string(field->number());
        if (field->is_repeated()) {
            // Presence does not exist for repeated fields, so the size decides and an empty one is
            // left out.
            const int size = reflection->FieldSize(message, field);
            if (size == 0)
                continue;
            Json array = Json::array();
            for (int i = 0; i < size; ++i)
                array.push_back(writeElement(message, *field, i));
            object[key] = std::move(array);
        } else if (reflection->HasField(message, field)) {
            // Proto3 scalars report presence only when they differ from their default.
            object[key] = writeSingular(message, *field);
        }
    }
    return object;
}

} // namespace

std::expected<config::RouteRule, QString> routeRuleFromFieldNumberJsonText(std::string_view text) {
    // Failures to parse the text get a "RouteRule: " prefix here; failures while reading fields
    // already name the message concerned.
    const auto object = readJsonDocument(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!object)
        return std::unexpected(QStringLiteral("RouteRule: ") + object.error());
    return readMessage<config::RouteRule>(*object);
}

std::expected<config::RouteRule, QString> routeRuleFromFieldNumberJson(const nlohmann::ordered_json& object) {
    return readMessage<config::RouteRule>(object);
}

std::expected<config::Rule, QString> ruleFromFieldNumberJson(const nlohmann::ordered_json& object) {
    return readMessage<config::Rule>(object);
}

std::string routeRuleToFieldNumberJsonText(const config::RouteRule& routeRule) {
    // Without an indent argument dump() writes everything on one line with no spaces between
    // tokens.
    return writeObject(routeRule).dump();
}

nlohmann::ordered_json routeRuleToFieldNumberJson(const config::RouteRule& routeRule) {
    return writeObject(routeRule);
}

nlohmann::ordered_json ruleToFieldNumberJson(const config::Rule& rule) {
    return writeObject(rule);
}

// Goes through text because protobuf's converter produces only a string; parsing that into
// ordered_json keeps the order in which the fields were written.
nlohmann::ordered_json toProto3Json(const google::protobuf::Message& message) {
    std::string text;
    // Default options leave out fields without presence that hold their default value.
    const auto status = google::protobuf::util::MessageToJsonString(message, &text, {});
    if (!status.ok())
        throw std::runtime_error("proto3 JSON of " + message.GetDescriptor()->name() + " failed: " + status.ToString());
    return Json::parse(text);
}
