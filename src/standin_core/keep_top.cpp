/*
 * Turns the settings text into keep options, then decides from delays and regions which tags stay
 * awake. Explicit tags replace the selection; otherwise the region filter comes first, then
 * proxies that do not answer are dropped where the options call for it, and last the fastest are
 * taken. Pinned tags and the one in use are added before any of this, so no filter removes them.
 */
#include "keep_top.h"

#include "json_text.h"

#include <algorithm>

namespace standin {

namespace {

bool answers(std::int32_t delay) {
    return delay >= 1 && delay <= 64999;
}

std::set<std::string> textsOf(const nlohmann::ordered_json& settings, const char* key, bool upper = false) {
    std::set<std::string> texts;
    const auto list = settings.find(key);
    // A missing key or one that is no array gives an empty set, which for countries and tags means
    // no restriction.
    if (list == settings.end() || !list->is_array())
        return texts;
    for (const auto& entry : *list)
        if (entry.is_string()) {
            auto text = entry.get<std::string>();
            if (upper)
                std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::toupper(c); });
            texts.insert(std::move(text));
        }
    return texts;
}

} // namespace

KeepOptions KeepOptions::fromSettings(const std::string& settingsJson) {
    KeepOptions options;
    const auto settings = readJson(settingsJson);
    if (!settings || !settings->is_object())
        return options;
    // Values below the range are pulled in, so -7 acts as -2; 5.0 is not an integer and leaves the
    // default -1.
    if (const auto keep = settings->find("keep-top"); keep != settings->end() && keep->is_number_integer())
        options.keepTop = std::clamp<std::int64_t>(keep->get<std::int64_t>(), -2, 1'000'000);
    options.countries = textsOf(*settings, "keep-top-countries", true);
    options.pinned = textsOf(*settings, "keep-top-pinned");
    options.tags = textsOf(*settings, "keep-tags");
    return options;
}

bool KeepOptions::picks(std::size_t proxyCount) const {
    if (!tags.empty())
        return false; // the user's picks need no test
    return keepTop == -2 || !countries.empty() ||
           (keepTop >= 1 && static_cast<std::size_t>(keepTop) < proxyCount);
}

std::set<std::string> awakeTags(const KeepOptions& options, const std::vector<KeepCandidate>& proxies,
                                const std::string& inUse) {
    std::set<std::string> awake = options.pinned;
    awake.insert(inUse);
    if (!options.tags.empty()) {
        awake.insert(options.tags.begin(), options.tags.end());
        return awake;
    }
    std::vector<const KeepCandidate*> candidates;
    for (const auto& proxy : proxies)
        if (options.countries.empty() || options.countries.contains(proxy.region))
            candidates.push_back(&proxy);
    // The limit is compared with all proxies, not with those the region filter left: keepTop 3 of
    // 10 proxies ranks even if only 2 match.
    const bool top = options.keepTop >= 1 && static_cast<std::size_t>(options.keepTop) < proxies.size();
    const bool workingOnly = options.keepTop == -2 || (options.keepTop <= 0 && !options.countries.empty());
    if (top || workingOnly)
        std::erase_if(candidates, [](const KeepCandidate* proxy) { return !answers(proxy->delay); });
    if (top) {
        // Untested proxies have to be gone by now, since their delay of 0 would sort first. Equal
        // delays keep their order in the list.
        std::ranges::stable_sort(candidates, {}, &KeepCandidate::delay);
        if (candidates.size() > static_cast<std::size_t>(options.keepTop))
            candidates.resize(static_cast<std::size_t>(options.keepTop));
    }
    for (const auto* proxy : candidates)
        awake.insert(proxy->tag);
    return awake;
}

} // namespace standin
