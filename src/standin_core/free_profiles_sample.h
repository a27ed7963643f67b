#pragma once

#include <optional>
#include <string>

namespace standin {

// The client's address of the maker's list of free subscriptions. The stand-in has no way to the maker's
// repository, so FetchUrl answers this address, and the subscription links of its entries (the same folder's
// "free/<name>.json"), itself: the list is a sample of four entries, each link a demo profile.
inline constexpr const char* kFreeProfilesAddress =
    "https://raw.githubusercontent.com/quillmarsh/quillmarsh/main/free-profiles.json";

// The answer's body for a URL the stand-in serves itself; none for every other URL.
std::optional<std::string> sampleBodyFor(const std::string& url);

} // namespace standin
