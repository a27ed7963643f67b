/*
 * Holds the identity of the running application as a plain value that can be compared, hashed and
 * formatted.
 */
#pragma once

#include "core/app_info/environment.h"
#include "core/app_info/release.h"

#include <QString>

// The application's identity, computed once at start-up.
struct AppInfoEntity {
    QString name;
    QString version;
    QString buildNumber;
    Release release = Release::general;
    QString operatingSystem;
    QString operatingSystemVersion;
    Environment environment = Environment::prod;

    // Compares every field, so two values differing only in build number are unequal.
    bool operator==(const AppInfoEntity&) const = default;

    QString userAgent() const;
    QString presentVersion() const;
    QString format() const;
    QString toString() const;
};

size_t qHash(const AppInfoEntity& info, size_t seed = 0);
