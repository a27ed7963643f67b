/*
 * Keeps the tag picked per profile and group in an ordered JSON object, whose insertion order
 * doubles as the record of age. The constructor fills it from the file after picksOf() has dropped
 * malformed entries; pick() reads it, and remember() updates it first and then rewrites the file.
 */
#include "selection_cache.h"

#include "file_io.h"
#include "json_text.h"

namespace standin {

namespace {

using Json = nlohmann::ordered_json;

// Far above what kMaxProfiles picks take; a larger file is not one the core wrote.
constexpr std::size_t kMaxFileBytes = 1u << 20;

// Only profile -> {group -> tag} entries of text survive a damaged file.
Json picksOf(const Json& document) {
    Json picks = Json::object();
    const auto found = document.find("picks");
    if (found == document.end() || !found->is_object())
        return picks;
    for (const auto& [profile, groups] : found->items()) {
        if (!groups.is_object())
            continue;
        Json kept = Json::object();
        for (const auto& [group, tag] : groups.items())
            if (tag.is_string())
                kept[group] = tag;
        if (!kept.empty())
            picks[profile] = std::move(kept);
    }
    return picks;
}

} // namespace

SelectionCache::SelectionCache(std::filesystem::path file)
    : file_(std::move(file)) {
    std::error_code error;
    // The error_code overload makes a failed lookup count as no file instead of throwing.
    if (file_.empty() || !std::filesystem::exists(file_, error))
        return;
    const auto text = readFile(file_, kMaxFileBytes);
    if (!text) {
        loadProblem_ = text.error();
        return;
    }
    const auto document = readJsonText(*text);
    if (!document || !document->is_object()) {
        loadProblem_ = file_.string() + " is not a JSON object";
        return;
    }
    picks_ = picksOf(*document);
}

std::optional<std::string> SelectionCache::pick(const std::string& profile, const std::string& group) const {
    const auto groups = picks_.find(profile);
    if (groups == picks_.end())
        return std::nullopt;
    const auto tag = groups->find(group);
    if (tag == groups->end())
        return std::nullopt;
    // get() cannot throw here: picksOf() and remember() store only strings as tags.
    return tag->get<std::string>();
}

std::expected<void, std::string> SelectionCache::remember(const std::string& profile, const std::string& group,
                                                          const std::string& tag) {
    // The profile moves to the end: the oldest picks are the first to go.
    Json groups = picks_.contains(profile) ? picks_[profile] : Json::object();
    // Assigning to a key that exists would leave it in its old place, so it is erased first: after
    // A, B, a new pick in A gives B, A.
    picks_.erase(profile);
    groups[group] = tag;
    picks_[profile] = std::move(groups);
    // A loop, since a loaded file may hold more than kMaxProfiles entries.
    while (picks_.size() > kMaxProfiles)
        picks_.erase(picks_.begin());
    if (file_.empty())
        return {};
    const Json document{{"picks", picks_}};
    // The replace handler writes invalid UTF-8 as U+FFFD, where the default would throw.
    return writeFileAtomic(file_, document.dump(2, ' ', false, Json::error_handler_t::replace) + '\n');
}

} // namespace standin
