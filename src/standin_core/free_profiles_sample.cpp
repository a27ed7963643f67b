/*
 * Builds a sample list as JSON from a constant table and answers URL lookups from the same table.
 * The list joins folder, slug and ".json" into a link, and the lookup joins the same pieces again,
 * so a link taken from the list leads back to its row. The list is not cached but built anew for a
 * matching call.
 */
#include "free_profiles_sample.h"

#include "demo_profile.h"

#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

namespace standin {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kLinkFolder = "https://raw.githubusercontent.com/quillmarsh/quillmarsh/main/free/";

// Plain pointers and fixed arrays let the table be a compile-time constant. A new row needs the
// entry count in the table's type raised with it; a count without a row would leave null titles
// and tags that the code below does not expect.
struct SampleEntry {
    const char* slug;
    int proxies;
    std::array<const char*, 2> regions;
    const char* titleEn;
    const char* titleFa;
    const char* tagsEn;
    const char* tagsFa;
    std::array<const char*, 3> features;
};

// Tags are separated by '|'; empty region and feature slots are unused.
constexpr std::array<SampleEntry, 4> kEntries{{
    {"open-relay",
     12,
     {nullptr, nullptr},
     "Open Relay",
     "رله باز",
     "Fast|No sign-up|Shared",
     "سریع|بدون ثبت‌نام|اشتراکی",
     {nullptr, nullptr, nullptr}},
    {"gulf-mirror",
     30,
     {"ir", nullptr},
     "Persian Gulf Mirror",
     "آینه خلیج فارس",
     "Streaming|Stable|Daily update",
     "استریم|پایدار|به‌روزرسانی روزانه",
     {"warp_over_proxies", "fragment", nullptr}},
    {"night-train",
     60,
     {"ir", nullptr},
     "Night Train",
     "قطار شب",
     "For heavy filtering|Slow at peak hours|Volunteer run|Many servers",
     "برای فیلترینگ شدید|کند در ساعات اوج|داوطلبانه|سرورهای زیاد",
     {"warp_over_proxies", "psiphon_over_proxies", "fragment"}},
    {"wall-hopper",
     8,
     {"cn", "ru"},
     "Wall Hopper",
     "دیوارپر",
     "Low latency|Asia",
     "تأخیر کم|آسیا",
     {"psiphon_over_proxies", nullptr, nullptr}},
}};

// Keeps the order of the tags: "Low latency|Asia" gives two strings. Empty text gives an empty
// array, not null. A bar at the very end adds no empty tag, while two bars in a row do.
Json splitTags(std::string_view text) {
    Json tags = Json::array();
    while (!text.empty()) {
        const auto bar = text.find('|');
        tags.push_back(std::string(text.substr(0, bar)));
        if (bar == std::string_view::npos)
            break;
        text.remove_prefix(bar + 1);
    }
    return tags;
}

std::string document() {
    Json profiles = Json::array();
    for (const SampleEntry& e : kEntries) {
        Json regions = Json::array();
        for (const char* region : e.regions) {
            if (region)
                regions.push_back(region);
        }
        Json features = Json::array();
        for (const char* feature : e.features) {
            if (feature)
                features.push_back(feature);
        }
        // The braces hold pairs that start with a string, so the JSON library makes an object of
        // them, and ordered_json keeps the keys as written. A row without features gets null for
        // needed_features, while a row without regions keeps an empty array.
        profiles.push_back({
            {"region", regions},
            {"title", {{"en", e.titleEn}, {"fa", e.titleFa}}},
            {"sublink", std::string(kLinkFolder) + e.slug + ".json"},
            {"tags", {{"en", splitTags(e.tagsEn)}, {"fa", splitTags(e.tagsFa)}}},
            {"consent",
             {{"en", std::string("**") + e.titleEn +
                         "** is run by volunteers. Servers may log connection times. By continuing you accept "
                         "the [terms of use](https://example.net/free/terms)."},
              {"fa", std::string("**") + e.titleFa +
                         "** توسط داوطلبان اداره می‌شود. با ادامه، [شرایط استفاده](https://example.net/free/terms) "
                         "را "
                         "می‌پذیرید."}}},
            {"needed_features", features.empty() ? Json(nullptr) : features},
        });
    }
    return Json{{"profiles", profiles}}.dump(2);
}

} // namespace

std::optional<std::string> sampleBodyFor(const std::string& url) {
    if (url == kFreeProfilesAddress)
        return document();
    // The match is exact: a link with an unknown slug, or with a query after ".json", passes the
    // prefix test but ends at nullopt.
    if (url.starts_with(kLinkFolder)) {
        for (const SampleEntry& e : kEntries) {
            if (url == std::string(kLinkFolder) + e.slug + ".json")
                return demoProfile(e.proxies);
        }
    }
    return std::nullopt;
}

} // namespace standin
