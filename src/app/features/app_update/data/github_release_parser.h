#pragma once

#include "features/app_update/model/remote_version_entity.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

// A release object the feed cannot be read without (no page address, no or a bad date): the whole feed fails.
class ReleaseFeedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the code-hosting service's release objects.
class GithubReleaseParser {
public:
    static constexpr qsizetype changelogLimit = 4000;

    // The release, or none for a draft or a tag that is not a version; ReleaseFeedError for a release that reaches
    // its page address and date without them.
    static std::optional<RemoteVersionEntity> parse(const nlohmann::ordered_json& release);
    // The release notes' changelog section, cut to about 4000 characters at a line end; none without one.
    static std::optional<QString> changelog(const QString& body);
};
