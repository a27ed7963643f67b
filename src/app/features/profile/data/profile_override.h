#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// The profile's override of the core options, merged into the option set before it reaches the core.
struct ProfileParser {
    // A text holding "{" is decoded and must be a JSON object; its members are merged into options in place (objects
    // under the same key recursively, anything else replaced). A text without "{" leaves options unchanged.
    // Throws std::invalid_argument (or a JSON parse error) on an override that is not a JSON object.
    static nlohmann::ordered_json& applyProfileOverride(nlohmann::ordered_json& options, const QString& overrideText);

    static nlohmann::ordered_json& mergeJson(nlohmann::ordered_json& target, const nlohmann::ordered_json& source);
};
