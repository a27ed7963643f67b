/*
 * Decides whether a profile's text passes the limits on JSON values and outbounds. Text that
 * starts with a brace is measured as JSON, first for its values and then for its outbounds through
 * a SAX handler; other text is measured by its link lines. Both outbound counters stop at one past
 * the limit, so their result tells whether it was passed, not the full number.
 */
#include "features/profile/data/outbound_count.h"

#include "core/utils/json_reading.h"
#include "core/utils/profile_limits.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

bool isJsonText(QStringView text) {
    const QStringView trimmed = text.trimmed();
    return !trimmed.isEmpty() && trimmed.front() == u'{';
}

// Counts the elements of the root object's "outbounds" and "endpoints" lists from the parser's events; stops the
// parse once past the most wanted.
class EntryCounter final : public nlohmann::json_sax<Json> {
public:
    explicit EntryCounter(qsizetype most)
        : most_(most) {}

    qsizetype count = 0;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override {
        const bool more = value();
        // value() ran first, so the object counts in the list around it; its own members do not.
        counted_.push_back(false);
        return more;
    }
    bool key(string_t& name) override {
        // Depth 1 is the root object. A key named outbounds deeper down is ignored.
        if (counted_.size() == 1)
            key_ = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        const bool more = value();
        counted_.push_back(counted_.size() == 1 && (key_ == "outbounds" || key_ == "endpoints"));
        return more;
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Runs for each value before its container is pushed, so the top of counted_ is the container
    // around it. With most at 3, the fourth entry makes count 4 and the false ends the parse.
    bool value() {
        if (!counted_.empty() && counted_.back())
            ++count;
        return count <= most_;
    }
    bool close() {
        counted_.pop_back();
        return true;
    }

    qsizetype most_;
    // Per open container: whether its elements are entries.
    std::vector<bool> counted_;
    std::string key_;
};

qsizetype jsonEntryCount(const std::string& bytes, qsizetype most) {
    EntryCounter counter(most);
    try {
        Json::sax_parse(bytes, &counter);
    } catch (const std::exception&) {
        // Text that is not JSON names what it named so far; the core refuses the rest.
    }
    return counter.count;
}

qsizetype linkLineCount(QStringView text, qsizetype most) {
    qsizetype count = 0;
    for (const QStringView line : text.tokenize(u'\n')) {
        // A line counts once however many links it holds; lines without the mark are skipped.
        if (line.contains(u"://") && ++count > most)
            break;
    }
    return count;
}

} // namespace

std::optional<ProfileFailure> profileLimitFailure(QStringView text) {
    if (isJsonText(text)) {
        const std::string bytes = text.toUtf8().toStdString();
        if (!jsonShapeWithin(bytes, std::numeric_limits<int>::max(), maxJsonElements).withinElements)
            return ProfileFailure::overLimit({ProfileLimit::Kind::jsonElements, maxJsonElements});
        if (jsonEntryCount(bytes, maxProfileOutbounds) > maxProfileOutbounds)
            return ProfileFailure::overLimit({ProfileLimit::Kind::outbounds, maxProfileOutbounds});
        return std::nullopt;
    }
    if (linkLineCount(text, maxProfileOutbounds) > maxProfileOutbounds)
        return ProfileFailure::overLimit({ProfileLimit::Kind::outbounds, maxProfileOutbounds});
    return std::nullopt;
}
