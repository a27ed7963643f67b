/*
 * Parses the comma-separated fault list into the fields of a FaultPlan. apply builds a table from
 * fault names to setters, each bound to one field, then cuts the list item by item and runs the
 * matching setter. The first bad item ends the parse with an error text, while the items before it
 * have already taken effect: "in-use=2,bogus" fails but leaves inUseStarts at 2.
 */
#include "fault_plan.h"

#include <charconv>
#include <functional>
#include <map>

namespace standin {

namespace {

// Returns a view into the same text without copying, so the result lives only as long as the
// caller's text.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The whole value must be a number: "12x" stops before its end, "+5" is not accepted by
// from_chars, "-1" parses but is below zero, and a value too large for int sets the error.
std::expected<int, std::string> count(std::string_view name, std::string_view value) {
    int n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || n < 0)
        return std::unexpected("fault " + std::string(name) + " needs a non-negative number, got \"" +
                               std::string(value) + "\"");
    return n;
}

} // namespace

std::expected<void, std::string> FaultPlan::apply(std::string_view list) {
    using Setter = std::function<std::expected<void, std::string>(std::string_view name, std::string_view value)>;
    // The setters keep references to fields of this plan, which is sound because the table lives
    // no longer than this call.
    auto number = [](int& target) -> Setter {
        return [&target](std::string_view name, std::string_view value) -> std::expected<void, std::string> {
            auto n = count(name, value);
            if (!n)
                return std::unexpected(n.error());
            target = *n;
            return {};
        };
    };
    // Goes through count as well, so a duration is limited to what an int of milliseconds can
    // hold.
    auto millis = [](std::chrono::milliseconds& target) -> Setter {
        return [&target](std::string_view name, std::string_view value) -> std::expected<void, std::string> {
            auto n = count(name, value);
            if (!n)
                return std::unexpected(n.error());
            target = std::chrono::milliseconds(*n);
            return {};
        };
    };
    // A flag can only be switched on; no later item turns it off again. "panic=" counts as having
    // no value and is accepted.
    auto flag = [](bool& target) -> Setter {
        return [&target](std::string_view name, std::string_view value) -> std::expected<void, std::string> {
            if (!value.empty())
                return std::unexpected("fault " + std::string(name) + " takes no value");
            target = true;
            return {};
        };
    };
    const std::map<std::string_view, Setter> setters{
        {"slow-ready", millis(slowReady)},
        {"panic", flag(panicBeforeReady)},
        {"crash-after-ready", millis(crashAfterReady)},
        {"in-use", number(inUseStarts)},
        {"not-stopped", number(notStoppedReplies)},
        {"start-alert", flag(alertAfterStarting)},
        {"stream-limit", number(streamLimit)},
        {"new-cert", flag(newCertificate)},
        {"ignore-stdin", flag(ignoreStdin)},
        {"status-rate", number(statusRate)},
        {"start-delay", millis(startDelay)},
        {"answer-limit", number(answerLimit)},
    };
    // Each round takes the text up to the next comma and keeps the rest; without a comma the rest
    // becomes empty and the loop ends. Blank items are skipped, so "panic,,new-cert," is valid.
    while (!list.empty()) {
        const auto comma = list.find(',');
        const auto item = trimmed(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (item.empty())
            continue;
        const auto equals = item.find('=');
        const auto name = trimmed(item.substr(0, equals));
        // An item without "=" gets an empty value, which suits a flag and makes a numeric fault
        // fail in count. Both sides are trimmed, so "in-use = 2" works too.
        const auto value = equals == std::string_view::npos ? std::string_view() : trimmed(item.substr(equals + 1));
        const auto setter = setters.find(name);
        if (setter == setters.end())
            return std::unexpected("unknown fault \"" + std::string(name) + "\"");
        if (auto applied = setter->second(name, value); !applied)
            return applied;
    }
    return {};
}

} // namespace standin
