#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace standin {

// The keep-top options of the settings: which proxies the core keeps awake and which it puts to sleep.
struct KeepOptions {
    int keepTop = -1; // N >= 1: the N fastest answering; -1 (or 0): all; -2: all that answer
    std::set<std::string> countries; // when not empty, only proxies of these regions stay awake
    std::set<std::string> pinned;    // always awake
    std::set<std::string> tags;      // when not empty, exactly these (and the pinned ones) stay awake

    static KeepOptions fromSettings(const std::string& settingsJson);
    // Whether the core has to test its proxies before it knows which ones stay awake.
    bool picks(std::size_t proxyCount) const;
    bool operator==(const KeepOptions&) const = default;
};

struct KeepCandidate {
    std::string tag;
    std::int32_t delay = 0; // 0 untested, 1..64999 answers, else failed
    std::string region;     // two-letter code of its exit
};

// The tags that stay awake; the one in use is always among them.
std::set<std::string> awakeTags(const KeepOptions& options, const std::vector<KeepCandidate>& proxies,
                                const std::string& inUse);

} // namespace standin
