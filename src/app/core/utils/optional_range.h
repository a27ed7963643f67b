#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

// An optional whole number or number range ("10-30", "5" or nothing), as fragment, padding and noise options hold.
struct OptionalRange {
    std::optional<qint64> min;
    std::optional<qint64> max;

    // Splits at "-": one part is min alone (empty only when allowEmpty), two are min and max; more fail with
    // "Invalid range: <text>". A part that is not a number fails with a format error.
    static OptionalRange parse(const QString& text, bool allowEmpty = false);
    static std::optional<OptionalRange> tryParse(const QString& text, bool allowEmpty = false);

    // The present bounds joined by "-"; the empty text for the empty range.
    QString format() const;
    // "OptionalRange(min: 10, max: 30)"
    QString toString() const;

    bool operator==(const OptionalRange&) const = default;
};

// A range text that does not read.
class InvalidRange : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
