#pragma once

#include "route_rule.pb.h"

#include <QHash>
#include <QList>
#include <QString>

class TextMap;
class Translations;

// How a rule is summed up on screen: the chips of its tile and list rows, and their short texts.
namespace rule_presentation {

// A rule-set URL as host (at most 7 characters, else 7 and "…") and its last path segment without ".srs"; any
// other text of more than 20 characters as its first 10, "…" and its last 10.
QString shortenRuleSetUrl(const QString& text);
// A package name of more than 20 characters as its first 10, "..." and its last 10.
QString useEllipsis(const QString& packageName);

// One chip of a rule's summary: the field's JSON name and its value (a list's size, an enumeration's name, or
// the value itself).
struct DetailChip {
    QString key;
    QString value;
    bool operator==(const DetailChip&) const = default;
};
// The rule's matching fields in field-number order; the order, switch, name and outbound are left out, as are
// fields at their default and empty lists.
QList<DetailChip> detailChipsValue(const config::Rule& rule);
// A label map of the text tree as a hash.
QHash<QString, QString> labelsOf(const TextMap& map);
// Later maps win on equal keys.
QHash<QString, QString> mergeTranslation(const QList<QHash<QString, QString>>& maps);
// The labels of a tile's chips: field titles by JSON name, then the network and outbound labels.
QHash<QString, QString> chipLabels(const Translations& t);
// The outbound's label ("Proxy", "Direct", …; its name when the texts lack it).
QString outboundLabel(config::Outbound outbound, const Translations& t);

} // namespace rule_presentation
