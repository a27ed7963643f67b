/*
 * Parses version text and orders the results so that a newer release compares greater. One regular
 * expression checks the whole shape, then each number is converted with its own range check, so a
 * parsed value holds non-negative ints. Ordering goes by the three numbers first, then by the
 * pre-release identifiers from left to right.
 */
#include "features/app_update/model/semantic_version.h"

#include <QRegularExpression>

namespace {

// Refuses leading zeros and values past int: "0" gives 0, while "01" and "2147483648" give none.
std::optional<int> number(const QString& part) {
    if (part.size() > 1 && part.startsWith(u'0'))
        return std::nullopt;
    bool ok = false;
    const int value = part.toInt(&ok);
    return ok && value >= 0 ? std::optional(value) : std::nullopt;
}

std::strong_ordering compareIdentifiers(const QString& a, const QString& b) {
    bool aNumeric = false;
    bool bNumeric = false;
    const qulonglong x = a.toULongLong(&aNumeric);
    const qulonglong y = b.toULongLong(&bNumeric);
    if (aNumeric && bNumeric)
        return x <=> y;
    // A number ranks below a word, so 1.0.0-1 comes before 1.0.0-alpha.
    if (aNumeric != bNumeric)
        return aNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c <=> 0;
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d+)\.(\d+)\.(\d+)(?:-([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?(?:\+([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto major = number(match.captured(1));
    const auto minor = number(match.captured(2));
    const auto patch = number(match.captured(3));
    if (!major || !minor || !patch)
        return std::nullopt;
    SemanticVersion version{*major, *minor, *patch, {}, match.captured(5)};
    if (match.hasCaptured(4) && !match.captured(4).isEmpty())
        version.preRelease = match.captured(4).split(u'.');
    return version;
}

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
    if (const auto c = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch); c != 0)
        return c;
    // Here the three numbers are equal and at least one side has no pre-release part: 1.2.0
    // against 1.2.0-beta gives greater, the reverse gives less, and two plain releases are equal.
    if (preRelease.isEmpty() || other.preRelease.isEmpty())
        return other.preRelease.size() == 0 ? (preRelease.isEmpty() ? std::strong_ordering::equal : std::strong_ordering::less)
                                            : std::strong_ordering::greater;
    const auto n = std::min(preRelease.size(), other.preRelease.size());
    for (qsizetype i = 0; i < n; ++i)
        if (const auto c = compareIdentifiers(preRelease[i], other.preRelease[i]); c != 0)
            return c;
    // When the shared identifiers are equal, the longer list is greater: beta.1 comes after beta.
    return preRelease.size() <=> other.preRelease.size();
}
