/*
 * Cuts one proxy, together with the detours it runs through, out of a larger JSON configuration.
 * singleProxyConfig first searches the raw text by base tag, narrowed by port and host, and then
 * the generated text by exact tag. The entry found goes to extract, which builds the new document.
 * Entries are passed around as pointers into the parsed configuration, so that object has to
 * outlive them and stay unchanged.
 */
#include "features/proxy/model/single_proxy_config.h"

#include "core/utils/json_reading.h"
#include "features/proxy/model/outbound_rules.h"

#include <nlohmann/json.hpp>

#include <set>
#include <unordered_map>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Configurations come from the user's files: bounded like every outside JSON, and read in linear time (the ordered
// object searches its members on every insert, which takes minutes on a configuration of megabytes).
constexpr JsonReadLimits limits{.maxDepth = 128, .maxBytes = 64 * 1024 * 1024};

std::optional<Json> decode(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    auto parsed = readJsonDocument(text->toUtf8(), limits);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return std::move(*parsed);
}

// The text form of a tag: strings as they are, anything else as JSON ("null" for none).
std::string tagText(const Json& entry) {
    const auto found = entry.find("tag");
    if (found == entry.end())
        return "null";
    return found->is_string() ? found->get<std::string>() : found->dump();
}

std::vector<const Json*> entriesOf(const Json& config) {
    std::vector<const Json*> entries;
    // Outbounds come before endpoints, and callers depend on that order: the index in extract
    // keeps the last entry of a tag, while the generated search takes the first.
    for (const char* member : {"outbounds", "endpoints"}) {
        const auto found = config.find(member);
        if (found == config.end() || !found->is_array())
            continue;
        for (const auto& entry : *found) {
            if (entry.is_object())
                entries.push_back(&entry);
        }
    }
    return entries;
}

bool hasValue(const Json& entry, const char* member) {
    const auto found = entry.find(member);
    return found != entry.end() && !found->is_null();
}

bool portAgrees(const Json& entry, int port) {
    // Port 0 means no port is known. An unknown port, or an entry without one, cannot contradict,
    // so both count as agreeing.
    if (port == 0 || !hasValue(entry, "server_port"))
        return true;
    const auto& value = entry.at("server_port");
    // The type has to be numeric: 443 agrees with 443, the string "443" does not.
    return value.is_number() && value.get<double>() == port;
}

bool hostAgrees(const Json& entry, const std::string& host) {
    // As with ports, a missing value on either side agrees; otherwise the text must match exactly,
    // including case.
    if (host.empty() || !hasValue(entry, "server"))
        return true;
    const auto& value = entry.at("server");
    return value.is_string() && value.get<std::string>() == host;
}

QString extract(const Json& config, const Json& chosen) {
    std::unordered_map<std::string, const Json*> index;
    for (const Json* entry : entriesOf(config))
        index[tagText(*entry)] = entry; // a later entry of the same tag wins
    std::vector<std::pair<std::string, Json>> chain;
    std::set<std::string> seen;
    const Json* current = &chosen;
    while (current) {
        const std::string tag = tagText(*current);
        // Ends a detour loop: with A through B and B through A, the chain is A, B and the second A
        // stops it.
        if (!seen.insert(tag).second)
            break;
        // Works on a copy, because the index and the caller still point into the original
        // configuration.
        Json copy = *current;
        // The result holds only outbounds and endpoints, so a resolver setting would refer to a
        // section that is left out.
        copy.erase("domain_resolver");
        const Json* next = nullptr;
        const auto detour = copy.find("detour");
        if (detour != copy.end() && detour->is_string()) {
            const auto name = detour->get<std::string>();
            const auto found = index.find(name);
            // A detour to a hidden or unknown tag ends the chain at this entry.
            if (!isHiddenTag(QString::fromStdString(name)) && found != index.end())
                next = found->second;
        }
        // Without a next entry the detour would name something the result does not contain.
        if (!next)
            copy.erase("detour");
        chain.emplace_back(tag, std::move(copy));
        current = next;
    }
    std::set<std::string> endpointTags;
    if (const auto endpoints = config.find("endpoints"); endpoints != config.end() && endpoints->is_array()) {
        for (const auto& entry : *endpoints) {
            if (entry.is_object())
                endpointTags.insert(tagText(entry));
        }
    }
    // Only the chosen entry is renamed; the others keep their tags because detours refer to them
    // by name. The chain always has a front, since the first pass of the loop adds the chosen
    // entry. Its original tag stays in the pair for the endpoint lookup below.
    chain.front().second["tag"] = baseTag(QString::fromStdString(chain.front().first)).toStdString();
    Json outbounds = Json::array();
    Json endpoints = Json::array();
    for (auto& [tag, entry] : chain)
        (endpointTags.contains(tag) ? endpoints : outbounds).push_back(std::move(entry));
    Json result = Json::object();
    if (!outbounds.empty())
        result["outbounds"] = std::move(outbounds);
    if (!endpoints.empty())
        result["endpoints"] = std::move(endpoints);
    return QString::fromStdString(result.dump(2));
}

} // namespace

std::optional<QString> singleProxyConfig(const QString& tag, const QString& host, int port,
                                         const std::optional<QString>& generated, const std::optional<QString>& raw) {
    try {
        const std::string hostText = host.toStdString();
        // The raw configuration is tried first, and anything short of a single match falls through
        // to the generated one.
        if (const auto config = decode(raw)) {
            const QString base = baseTag(tag);
            std::vector<const Json*> matches;
            for (const Json* entry : entriesOf(*config)) {
                if (baseTag(QString::fromStdString(tagText(*entry))) == base)
                    matches.push_back(entry);
            }
            // Port and host serve only to break ties, so a lone match is taken even when its port
            // differs. If the filter removes every candidate, the search moves on to the generated
            // text.
            if (matches.size() > 1)
                std::erase_if(matches, [&](const Json* entry) { return !portAgrees(*entry, port); });
            if (matches.size() > 1)
                std::erase_if(matches, [&](const Json* entry) { return !hostAgrees(*entry, hostText); });
            if (matches.size() == 1)
                return extract(*config, *matches.front());
        }
        if (const auto config = decode(generated)) {
            const std::string wanted = tag.toStdString();
            for (const Json* entry : entriesOf(*config)) {
                if (tagText(*entry) != wanted)
                    continue;
                // The first entry with the exact tag decides. If port 443 is wanted and the entry
                // says 8443, the answer is none and later entries of that tag are not tried.
                if (port != 0 && hasValue(*entry, "server_port") && !portAgrees(*entry, port))
                    return std::nullopt;
                return extract(*config, *entry);
            }
        }
    } catch (const std::exception&) {
        // Unexpected shapes give none, as bad input does.
    }
    return std::nullopt;
}
