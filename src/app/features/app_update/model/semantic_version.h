#pragma once

#include <QString>
#include <QStringList>

#include <compare>
#include <optional>

// A version as major.minor.patch with an optional pre-release part; the build part after "+" is kept but never
// compared. Pre-releases come before their release; their identifiers compare numerically when both are numbers.
struct SemanticVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    QStringList preRelease;
    QString build;

    // None for text that is not such a version ("1.2", "v1.2.3", numbers past int).
    static std::optional<SemanticVersion> parse(const QString& text);

    std::strong_ordering operator<=>(const SemanticVersion& other) const;
    bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }
};
