#pragma once

#include "core/directories/app_directories.h"
#include "state/providers.h"

#include <QString>

// Where profile files live: "configs" under the working directory, one "<id>.json" per profile and
// "<id>.tmp.json" while an add or update runs. Names paths only; creates nothing.
class ProfilePathResolver {
public:
    explicit ProfilePathResolver(QString workingDir) : workingDir_(std::move(workingDir)) {}

    QString directory() const;
    QString file(const QString& id) const;
    QString tempFile(const QString& id) const;

    bool operator==(const ProfilePathResolver&) const = default;

private:
    QString workingDir_;
};

// Built from the resolved application directories; reading it before they are resolved is an error.
extern const platform::Provider<ProfilePathResolver> profilePathResolverProvider;
