/*
 * Looks up a region's translated label and can strip its code, or names the region by its enum
 * value.
 */
#include "core/model/region_presentation.h"

#include "gen/translations.h"

#include <QRegularExpression>

QString present(Region region, const Translations& translations) {
    const auto& regions = translations.pages().settings().routing().regions();
    switch (region) {
    case Region::ir:
        return regions.ir();
    case Region::cn:
        return regions.cn();
    case Region::ru:
        return regions.ru();
    case Region::af:
        return regions.af();
    case Region::id:
        return regions.id();
    case Region::tr:
        return regions.tr();
    case Region::br:
        return regions.br();
    case Region::other:
        return regions.other();
    }
    // Only a value outside the enum gets here, and it yields an empty label.
    return {};
}

QString presentName(Region region, const Translations& translations) {
    // Static, so the pattern is compiled once. With Unicode properties on, \w also matches letters
    // of other scripts inside the brackets. In "Iran (ir)" the match starts at 4 and is 5 long,
    // which leaves "Iran".
    static const QRegularExpression trailingCode(QStringLiteral("\\s*\\(\\w+\\)$"),
                                                 QRegularExpression::UseUnicodePropertiesOption);
    QString label = present(region, translations);
    const auto match = trailingCode.match(label);
    if (match.hasMatch())
        label.remove(match.capturedStart(), match.capturedLength());
    return label;
}

QString toString(Region region) {
    return u"Region." % enumName(region);
}
