#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <stdexcept>

class Translations;

// The error of a text that is not a whole decimal number.
class RangeFormatError : public std::invalid_argument {
public:
    explicit RangeFormatError(const QString& text)
        : std::invalid_argument("Invalid number: " + text.toStdString()) {}
};

// An optional whole number or range of them, written "min-max", "min" or "" (TLS fragment, padding and noise
// options). Nothing enforces min <= max; parsing never yields a max without a min.
struct OptionalRange {
    std::optional<qint64> min;
    std::optional<qint64> max;

    // Splits at "-": one part is min (empty only with allowEmpty, giving the empty range), two are min and max.
    // Any other count throws std::invalid_argument "Invalid range: <text>"; a part that is no number throws
    // RangeFormatError. A negative number cannot be written.
    static OptionalRange parse(const QString& text, bool allowEmpty = false);
    // parse, with every error turned into nothing.
    static std::optional<OptionalRange> tryParse(const QString& text, bool allowEmpty = false);

    // The present fields in decimal, joined by "-".
    QString format() const;
    // format, or "Not set" when that is empty.
    QString present(const Translations& translations) const;
    // "OptionalRange(min: 10, max: null)"
    QString toString() const;

    bool operator==(const OptionalRange&) const = default;
};

size_t qHash(const OptionalRange& range, size_t seed = 0);

// How a range is kept in JSON records and preferences: its text form; reading accepts the empty text.
struct OptionalRangeJsonConverter {
    static QString toJson(const OptionalRange& range) { return range.format(); }
    static OptionalRange fromJson(const QString& text) { return OptionalRange::parse(text, true); }
};
