#pragma once

#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace standin {

// The user's pick in each selector group, per profile, kept in a file beside the core's other working files, so a
// restarted core starts on it again, as a proxy core's own cache does. Not thread-safe: the engine guards it.
class SelectionCache {
public:
    // Picks of at most this many profiles are kept; the one picked in longest ago goes first.
    static constexpr std::size_t kMaxProfiles = 256;
    static constexpr const char* kFileName = "selection-cache.json";

    // Reads what the file holds; an unreadable or damaged file counts as empty (loadProblem() tells why) and is
    // replaced at the next pick. Without a file (an empty path) picks are kept for the run only.
    explicit SelectionCache(std::filesystem::path file = {});

    const std::optional<std::string>& loadProblem() const { return loadProblem_; }

    // The tag last picked in `group` of `profile`, if any.
    std::optional<std::string> pick(const std::string& profile, const std::string& group) const;
    // Remembers the pick and writes the whole file (atomically); on failure the pick is still kept for this run.
    std::expected<void, std::string> remember(const std::string& profile, const std::string& group,
                                              const std::string& tag);

private:
    std::filesystem::path file_;
    nlohmann::ordered_json picks_ = nlohmann::ordered_json::object(); // profile -> {group -> tag}
    std::optional<std::string> loadProblem_;
};

} // namespace standin
