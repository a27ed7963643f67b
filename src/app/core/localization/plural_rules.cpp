/*
 * Picks the plural form of a text for a count. The count is first split into the operands its
 * digits give, then the rule of the language maps these to a category, and selectPlural turns the
 * category into one of the given forms. A count without operands, or a category without a form,
 * ends at the other form.
 */
#include "core/localization/plural_rules.h"

#include <QLocale>

#include <cmath>

namespace {

// The operands of the plural rules: n the absolute value, i its integer digits, v the number of visible fraction
// digits and f those digits as a number.
struct Operands {
    double n = 0;
    qint64 i = 0;
    int v = 0;
    qint64 f = 0;
};

std::optional<Operands> operandsOf(const TextArg& count) {
    if (const auto* whole = std::get_if<qint64>(&count.value())) {
        // The sign plays no part in the rules: -1 is treated as 1.
        const qint64 magnitude = *whole < 0 ? -*whole : *whole;
        return Operands{static_cast<double>(magnitude), magnitude, 0, 0};
    }
    const auto* real = std::get_if<double>(&count.value());
    // Infinity and NaN have no digits to judge, so they are refused like a count that is not a
    // number.
    if (!real || !std::isfinite(*real))
        return std::nullopt;
    const double magnitude = std::fabs(*real);
    Operands operands{magnitude, static_cast<qint64>(magnitude), 0, 0};
    // The shortest digits that read back as the same double: 2.0 gives "2", so it counts like the
    // whole number 2, while 2.05 gives v = 2 and f = 5.
    const QString digits = QString::number(magnitude, 'f', QLocale::FloatingPointShortest);
    const qsizetype point = digits.indexOf(u'.');
    if (point >= 0) {
        // Any 18 digits fit in a qint64; 19 could overflow and make the conversion answer 0.
        const QString fraction = digits.mid(point + 1, 18);
        operands.v = static_cast<int>(fraction.size());
        operands.f = fraction.toLongLong();
    }
    return operands;
}

bool inRange(qint64 value, qint64 low, qint64 high) { return value >= low && value <= high; }

// Spanish, French and Italian: exact millions take "many".
bool isMillions(const Operands& o) { return o.v == 0 && o.i != 0 && o.i % 1000000 == 0; }

// Gives 0 a category of its own; a text without a zero form then shows its other form.
PluralCategory english(const Operands& o) {
    if (o.n == 0)
        return PluralCategory::zero;
    if (o.n == 1)
        return PluralCategory::one;
    return PluralCategory::other;
}

PluralCategory german(const Operands& o) {
    // The test on v keeps 1.5 out of the singular, since its integer part is 1 as well.
    return o.i == 1 && o.v == 0 ? PluralCategory::one : PluralCategory::other;
}

PluralCategory spanish(const Operands& o) {
    if (o.n == 1)
        return PluralCategory::one;
    return isMillions(o) ? PluralCategory::many : PluralCategory::other;
}

PluralCategory french(const Operands& o) {
    // Looks at the integer part alone, so 0, 0.5 and 1.5 are singular and 2 is not.
    if (o.i == 0 || o.i == 1)
        return PluralCategory::one;
    return isMillions(o) ? PluralCategory::many : PluralCategory::other;
}

PluralCategory italian(const Operands& o) {
    if (o.i == 1 && o.v == 0)
        return PluralCategory::one;
    return isMillions(o) ? PluralCategory::many : PluralCategory::other;
}

// Russian and Ukrainian share one rule.
PluralCategory eastSlavic(const Operands& o) {
    if (o.v != 0)
        return PluralCategory::other;
    const qint64 mod10 = o.i % 10;
    const qint64 mod100 = o.i % 100;
    // The last two digits take out the teens: 21 is one but 11 is many, and 22 is few but 12 is
    // many. 0, 5 and 25 also end at many.
    if (mod10 == 1 && mod100 != 11)
        return PluralCategory::one;
    if (inRange(mod10, 2, 4) && !inRange(mod100, 12, 14))
        return PluralCategory::few;
    return PluralCategory::many;
}

} // namespace

PluralCategory pluralCategory(AppLocale locale, const TextArg& count) {
    const std::optional<Operands> operands = operandsOf(count);
    if (!operands)
        return PluralCategory::other;
    switch (locale) {
    case AppLocale::de:
        return german(*operands);
    case AppLocale::es:
        return spanish(*operands);
    case AppLocale::fr:
        return french(*operands);
    case AppLocale::it:
        return italian(*operands);
    case AppLocale::ru:
    case AppLocale::uk:
        return eastSlavic(*operands);
    default:
        return english(*operands);
    }
}

QString selectPlural(AppLocale locale, const TextArg& count, const PluralForms& forms) {
    const std::optional<Operands> operands = operandsOf(count);
    // Asked before the category, because several rules put 0 elsewhere: French in one, Russian in
    // many. Without this step their zero form would not be used.
    if (operands && operands->n == 0 && forms.zero)
        return *forms.zero;
    const std::optional<QString>* form = nullptr;
    switch (pluralCategory(locale, count)) {
    case PluralCategory::zero:
        form = &forms.zero;
        break;
    case PluralCategory::one:
        form = &forms.one;
        break;
    case PluralCategory::two:
        form = &forms.two;
        break;
    case PluralCategory::few:
        form = &forms.few;
        break;
    case PluralCategory::many:
        form = &forms.many;
        break;
    case PluralCategory::other:
        break;
    }
    // A Russian text given without a many form shows its other form for 5.
    return form && form->has_value() ? **form : forms.other;
}
