#include "features/profile/data/profile_override.h"

#include "core/utils/json_reading.h"

#include <stdexcept>

namespace {

// An override is a handful of option keys; anything far beyond that is not one.
constexpr qsizetype maxOverrideBytes = 1 << 20;
constexpr int maxOverrideDepth = 64;

nlohmann::ordered_json decode(const QString& text) {
    auto read = readJsonDocument(text.toUtf8(), {.maxDepth = maxOverrideDepth, .maxBytes = maxOverrideBytes});
    if (!read)
        throw std::invalid_argument("profile override: " + read.error().toStdString());
    return std::move(*read);
}

} // namespace

nlohmann::ordered_json& ProfileParser::applyProfileOverride(nlohmann::ordered_json& options,
                                                            const QString& overrideText) {
    if (!overrideText.contains(QLatin1Char('{')))
        return options;
    const auto source = decode(overrideText);
    if (!source.is_object())
        throw std::invalid_argument("profile override is not a JSON object");
    return mergeJson(options, source);
}

nlohmann::ordered_json& ProfileParser::mergeJson(nlohmann::ordered_json& target,
                                                 const nlohmann::ordered_json& source) {
    for (auto it = source.begin(); it != source.end(); ++it) {
        const auto existing = target.find(it.key());
        if (existing != target.end() && existing->is_object() && it.value().is_object())
            mergeJson(*existing, it.value());
        else
            target[it.key()] = it.value();
    }
    return target;
}
