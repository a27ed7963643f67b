/*
 * Reduces a rule to short texts for display. The chips come from protobuf reflection over the
 * message's fields, so a new string, enumeration or list field appears without a change here. Chip
 * keys are JSON names and enumeration values are bare names; chipLabels() supplies one table that
 * translates both.
 */
#include "features/route_rules/rule_presentation.h"

#include "gen/translations.h"

#include <QUrl>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>

using google::protobuf::FieldDescriptor;

namespace {

// Lengths count UTF-16 units. A text of 20 stays whole, so the two halves of a longer one do not
// overlap.
QString middleCut(const QString& text, const QString& ellipsis) {
    if (text.size() <= 20)
        return text;
    return text.left(10) + ellipsis + text.right(10);
}

} // namespace

namespace rule_presentation {

QString shortenRuleSetUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty()) {
        // Skipping empty parts lets a path with a trailing slash still yield its last name. A host
        // "abcdefghij" with the path "/geo/ads.srs" gives "abcdefg…/ads".
        const auto segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString segment = segments.isEmpty() ? QString() : segments.constLast();
        if (segment.endsWith(QLatin1String(".srs")))
            segment.chop(4);
        const QString host = url.host();
        const QString hostPart = host.size() <= 7 ? host : host.left(7) + QStringLiteral("…");
        return segment.isEmpty() ? hostPart : hostPart + QLatin1Char('/') + segment;
    }
    return middleCut(text, QStringLiteral("…"));
}

QString useEllipsis(const QString& packageName) {
    return middleCut(packageName, QStringLiteral("..."));
}

QList<DetailChip> detailChipsValue(const config::Rule& rule) {
    QList<DetailChip> chips;
    const auto* descriptor = config::Rule::descriptor();
    const auto* reflection = rule.GetReflection();
    // The descriptor lists fields in the order the message declares them, and the chips keep that
    // order.
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const auto* field = descriptor->field(i);
        const int number = field->number();
        if (number <= config::Rule::kOutboundFieldNumber)
            continue;
        const QString key = QString::fromStdString(field->json_name());
        if (field->is_repeated()) {
            if (const int size = reflection->FieldSize(rule, field); size > 0)
                chips.append({key, QString::number(size)});
        } else if (reflection->HasField(rule, field)) {
            // A single field that is no enumeration is read as a string. GetString accepts string
            // fields only, so a field of another type needs its own branch.
            if (field->cpp_type() == FieldDescriptor::CPPTYPE_ENUM)
                chips.append({key, QString::fromStdString(reflection->GetEnum(rule, field)->name())});
            else
                chips.append({key, QString::fromStdString(reflection->GetString(rule, field))});
        }
    }
    return chips;
}

QHash<QString, QString> labelsOf(const TextMap& map) {
    QHash<QString, QString> out;
    for (const auto& [key, value] : map)
        out.insert(key, value);
    return out;
}

QHash<QString, QString> mergeTranslation(const QList<QHash<QString, QString>>& maps) {
    QHash<QString, QString> merged;
    // Inserting a whole hash overwrites equal keys, which lets the later map win.
    for (const auto& map : maps)
        merged.insert(map);
    return merged;
}

QHash<QString, QString> chipLabels(const Translations& t) {
    const auto& rule = t.pages().settings().routing().routeRule().rule();
    return mergeTranslation({labelsOf(rule.tileTitle()), labelsOf(rule.network()), labelsOf(rule.outbound())});
}

QString outboundLabel(config::Outbound outbound, const Translations& t) {
    // The name serves as the key and as the fallback.
    const QString name = QString::fromStdString(config::Outbound_Name(outbound));
    return t.pages().settings().routing().routeRule().rule().outbound().value(name, name);
}

} // namespace rule_presentation
