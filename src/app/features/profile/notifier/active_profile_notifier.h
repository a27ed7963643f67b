#pragma once

#include "async/stream.h"
#include "core/logger/logger.h"
#include "features/profile/model/profile_entity.h"
#include "state/providers.h"

#include <optional>

// The active profile straight from the database: none, or the profile whose row is active. A row that cannot
// be converted makes the value an error until the next element.
class ActiveProfile : public AppLogger {
public:
    ActiveProfile() : AppLogger(QStringLiteral("ActiveProfile")) {}

    platform::Stream<std::optional<ProfileEntity>> build(platform::Ref& ref) const;
};

extern const platform::StreamProvider<std::optional<ProfileEntity>> activeProfileProvider;

// Whether any profile is stored; only changes are delivered.
platform::Stream<bool> hasAnyProfile(platform::Ref& ref);

extern const platform::StreamProvider<bool> hasAnyProfileProvider;
