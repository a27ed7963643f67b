/*
 * Gives generic access to the fields of a route rule, so that editors can read, replace, title and
 * check a field by its enum value alone. The enum value leads to a protobuf descriptor, and
 * reflection then does the reading and writing according to the field's type. Rules are passed and
 * returned by value or constant reference, so a change always yields a new rule. Titles and error
 * messages come from the translations.
 */
#include "features/route_rules/rule_enum.h"

#include "core/utils/validators.h"
#include "gen/translations.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>

using google::protobuf::FieldDescriptor;

namespace {

// Relies on the enum order matching the field numbers: ruleSet has position 4 and so means field
// 5. Callers use the pointer without a check, so a new enum value needs a field with the matching
// number.
const FieldDescriptor* ruleFieldDescriptor(RuleEnum field) {
    return config::Rule::descriptor()->FindFieldByNumber(static_cast<int>(field) + 1);
}

// Turns a yes-or-no check into a validator. The message is moved into the closure, so the
// validator does not depend on the translations staying alive.
RuleValidator ruleTextCheck(bool (*check)(const QString&), QString message) {
    return [check, message = std::move(message)](const QString& text) -> std::optional<QString> {
        if (check(text))
            return std::nullopt;
        return message;
    };
}

} // namespace

namespace rule_fields {

// The match is exact, including case; an unknown name gives no value rather than a default.
std::optional<RuleEnum> byName(const QString& name) {
    const auto& names = EnumNames<RuleEnum>::names;
    for (size_t i = 0; i < names.size(); ++i) {
        if (name == QLatin1String(names[i]))
            return static_cast<RuleEnum>(i);
    }
    return std::nullopt;
}

QString jsonName(RuleEnum field) {
    return QString::fromStdString(ruleFieldDescriptor(field)->json_name());
}

bool isTextList(RuleEnum field) {
    const auto* descriptor = ruleFieldDescriptor(field);
    return descriptor->is_repeated() && descriptor->cpp_type() == FieldDescriptor::CPPTYPE_STRING;
}

QStringList textList(const config::Rule& rule, RuleEnum field) {
    QStringList values;
    // Needed before the loop, because reading a field through a reflection call of the wrong type
    // is a fatal error in protobuf.
    if (!isTextList(field))
        return values;
    const auto* descriptor = ruleFieldDescriptor(field);
    const auto* reflection = rule.GetReflection();
    const int size = reflection->FieldSize(rule, descriptor);
    values.reserve(size);
    for (int i = 0; i < size; ++i)
        values << QString::fromStdString(reflection->GetRepeatedString(rule, descriptor, i));
    return values;
}

// Works on its own copy of the rule. Both the field's type and the kind of value must fit before
// anything is written; otherwise the copy comes back unchanged.
config::Rule with(config::Rule rule, RuleEnum field, const RuleFieldValue& value) {
    const auto* descriptor = ruleFieldDescriptor(field);
    const auto* reflection = rule.GetReflection();
    const auto enumNumber = [descriptor](int n) {
        // A number the enumeration does not define becomes 0: if it knows 0 to 2, then 7 is stored
        // as 0.
        return descriptor->enum_type()->FindValueByNumber(n) ? n : 0;
    };
    if (descriptor->is_repeated()) {
        if (const auto* texts = std::get_if<QStringList>(&value);
            texts && descriptor->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
            // Cleared only after the types were found to fit, so a wrong value cannot empty the
            // field. An empty list does clear it.
            reflection->ClearField(&rule, descriptor);
            for (const auto& text : *texts)
                reflection->AddString(&rule, descriptor, text.toStdString());
        } else if (const auto* numbers = std::get_if<QList<int>>(&value);
                   numbers && descriptor->cpp_type() == FieldDescriptor::CPPTYPE_ENUM) {
            // Unknown numbers in a list are not dropped but stored as 0, so the list keeps its
            // length.
            reflection->ClearField(&rule, descriptor);
            for (int n : *numbers)
                reflection->AddEnumValue(&rule, descriptor, enumNumber(n));
        }
        return rule;
    }
    switch (descriptor->cpp_type()) {
    case FieldDescriptor::CPPTYPE_STRING:
        if (const auto* text = std::get_if<QString>(&value))
            reflection->SetString(&rule, descriptor, text->toStdString());
        break;
    case FieldDescriptor::CPPTYPE_BOOL:
        if (const auto* on = std::get_if<bool>(&value))
            reflection->SetBool(&rule, descriptor, *on);
        break;
    case FieldDescriptor::CPPTYPE_ENUM:
        if (const auto* n = std::get_if<int>(&value))
            reflection->SetEnumValue(&rule, descriptor, enumNumber(*n));
        break;
    case FieldDescriptor::CPPTYPE_UINT32:
        // The variant has no unsigned kind, so the number arrives as an int. It must not be
        // negative: the cast would turn -1 into 4294967295.
        if (const auto* n = std::get_if<int>(&value))
            reflection->SetUInt32(&rule, descriptor, static_cast<quint32>(*n));
        break;
    default:
        break;
    }
    return rule;
}

bool same(const config::Rule& a, const config::Rule& b) {
    // Entries of a list field are compared in order, so the same texts in another order count as
    // different.
    return a.SerializeAsString() == b.SerializeAsString();
}

} // namespace rule_fields

QString present(RuleEnum field, const Translations& t) {
    // These two have no title in the translations and show their enum name.
    if (field == RuleEnum::listOrder || field == RuleEnum::enabled)
        return enumName(field);
    const QString key = rule_fields::jsonName(field);
    // The key serves as its own fallback, so a field without a translated title shows its JSON
    // name.
    return t.pages().settings().routing().routeRule().rule().tileTitle().value(key, key);
}

// Fields that share a format share a check, such as source and destination ports.
RuleValidator validator(RuleEnum field, const Translations& t) {
    const auto& texts = t.pages().settings().routing().routeRule().rule();
    switch (field) {
    case RuleEnum::ruleSet:
        return ruleTextCheck(isUrl, texts.validUrl());
    case RuleEnum::processName:
        return ruleTextCheck(isProcessName, texts.validProcessName());
    case RuleEnum::processPath:
        return ruleTextCheck(isProcessPath, texts.validProcessPath());
    case RuleEnum::portRange:
    case RuleEnum::sourcePortRange:
        return ruleTextCheck(isPortOrPortRange, texts.validPortRange());
    case RuleEnum::ipCidr:
    case RuleEnum::sourceIpCidr:
        return ruleTextCheck(isIpCidr, texts.validIpCidr());
    case RuleEnum::domain:
        return ruleTextCheck(isDomain, texts.validDomain());
    case RuleEnum::domainSuffix:
        return ruleTextCheck(isDomainSuffix, texts.validDomainSuffix());
    default:
        // An empty function means that any text is accepted. Callers must test for it first, as
        // calling an empty std::function throws.
        return {};
    }
}
