/*
 * Reads ranges from text and writes them back. parse splits the text at each dash and hands the
 * parts to readInteger, while tryParse turns the exceptions of parse into nullopt. present shows
 * what format writes, unless that is empty.
 */
#include "core/model/optional_range.h"

#include "gen/translations.h"

#include <QHashFunctions>
#include <QStringList>

namespace {

// Decimal digits with an optional sign, as the platform's integer reader takes them.
qint64 readInteger(const QString& part) {
    bool ok = false;
    // A number that does not fit in 64 bits clears ok as well, so it is rejected instead of being
    // cut.
    const qint64 value = part.toLongLong(&ok, 10);
    if (!ok)
        throw RangeFormatError(part);
    return value;
}

QString fieldText(const std::optional<qint64>& field) {
    return field ? QString::number(*field) : QStringLiteral("null");
}

} // namespace

OptionalRange OptionalRange::parse(const QString& text, bool allowEmpty) {
    // "10-20" gives two parts, "1-2-3" gives three and is refused, and "-5" gives an empty first
    // part, which readInteger rejects.
    const QStringList parts = text.split(u'-');
    if (parts.size() == 1) {
        if (parts.front().isEmpty() && allowEmpty)
            return {};
        return {readInteger(parts.front()), std::nullopt};
    }
    if (parts.size() == 2)
        return {readInteger(parts[0]), readInteger(parts[1])};
    throw std::invalid_argument("Invalid range: " + text.toStdString());
}

std::optional<OptionalRange> OptionalRange::tryParse(const QString& text, bool allowEmpty) {
    try {
        return parse(text, allowEmpty);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString OptionalRange::format() const {
    if (min && max)
        return QString::number(*min) % u'-' % QString::number(*max);
    if (min)
        return QString::number(*min);
    if (max)
        return QString::number(*max);
    return {};
}

QString OptionalRange::present(const Translations& translations) const {
    const QString text = format();
    return text.isEmpty() ? translations.common().notSet() : text;
}

QString OptionalRange::toString() const {
    return u"OptionalRange(min: " % fieldText(min) % u", max: " % fieldText(max) % u')';
}

size_t qHash(const OptionalRange& range, size_t seed) {
    // The has_value() flags keep an unset field apart from one set to 0.
    return qHashMulti(seed, range.min.has_value(), range.min.value_or(0), range.max.has_value(),
                      range.max.value_or(0));
}
