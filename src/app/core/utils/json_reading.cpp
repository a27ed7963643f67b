#include "core/utils/json_reading.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <unordered_map>
#include <vector>

JsonShape jsonShapeWithin(std::string_view text, int maxDepth, qsizetype maxElements) {
    JsonShape shape;
    int depth = 0;
    // A value starts the text, every container's first member and every comma's next one.
    qsizetype elements = 1;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth) {
                shape.withinDepth = false;
                return shape;
            }
            ++elements;
            break;
        case ',':
            ++elements;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            continue;
        }
        if (elements > maxElements) {
            shape.withinElements = false;
            return shape;
        }
    }
    return shape;
}

namespace {

using Json = nlohmann::ordered_json;

// Builds the document from the parser's events. The ordered object searches its members on every insert, which
// makes an object of n members cost n²; here members are appended, and a member named twice is found through an
// index that a larger object gets (the later value wins, at the first one's place, as the ordered object does).
class Builder final : public nlohmann::json_sax<Json> {
public:
    Json root;

    bool null() override { return add(Json(nullptr)); }
    bool boolean(bool value) override { return add(Json(value)); }
    bool number_integer(number_integer_t value) override { return add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return add(Json(value)); }
    bool string(string_t& value) override { return add(Json(std::move(value))); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool key(string_t& name) override {
        key_ = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Objects up to this size are searched; a larger one keeps an index of its member names.
    static constexpr std::size_t searchedMembers = 8;

    struct Open {
        Json* value;
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
    };

    // Where the value went, so that a container opened here can be filled. Pointers into a parent stay valid while
    // a child is open: nothing else is added to the parent until the child closes.
    Json* place(Json&& value) {
        if (open_.empty()) {
            root = std::move(value);
            return &root;
        }
        Open& top = open_.back();
        if (top.value->is_array()) {
            top.value->push_back(std::move(value));
            return &top.value->back();
        }
        auto& entries = static_cast<std::vector<std::pair<const std::string, Json>>&>(
            top.value->get_ref<Json::object_t&>());
        std::optional<std::size_t> at;
        if (top.index) {
            if (const auto found = top.index->find(key_); found != top.index->end())
                at = found->second;
        } else {
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (entries[i].first == key_)
                    at = i;
        }
        if (at) {
            entries[*at].second = std::move(value);
            return &entries[*at].second;
        }
        if (top.index)
            top.index->emplace(key_, entries.size());
        entries.emplace_back(std::move(key_), std::move(value));
        if (!top.index && entries.size() > searchedMembers) {
            top.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            for (std::size_t i = 0; i < entries.size(); ++i)
                top.index->emplace(entries[i].first, i);
        }
        return &entries.back().second;
    }

    bool add(Json&& value) {
        place(std::move(value));
        return true;
    }

    bool open(Json&& container) {
        open_.push_back({place(std::move(container)), nullptr});
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    std::vector<Open> open_;
    std::string key_;
};

} // namespace

std::expected<nlohmann::ordered_json, QString> readJsonDocument(QByteArrayView bytes, JsonReadLimits limits) {
    const std::string_view text(bytes.data(), static_cast<std::size_t>(bytes.size()));
    if (static_cast<qsizetype>(text.size()) > limits.maxBytes)
        return std::unexpected(QStringLiteral("JSON document larger than %1 bytes").arg(limits.maxBytes));
    // The parser takes a NUL for the end of the text and would ignore whatever follows it; JSON has no raw NUL.
    if (text.find('\0') != std::string_view::npos)
        return std::unexpected(QStringLiteral("not valid JSON: a NUL byte"));
    const JsonShape shape = jsonShapeWithin(text, limits.maxDepth, limits.maxElements);
    if (!shape.withinDepth)
        return std::unexpected(QStringLiteral("JSON document nested deeper than %1 levels").arg(limits.maxDepth));
    if (!shape.withinElements)
        return std::unexpected(QStringLiteral("JSON document holding more than %1 values").arg(limits.maxElements));
    Builder builder;
    try {
        if (!Json::sax_parse(text, &builder))
            return std::unexpected(QStringLiteral("not valid JSON"));
    } catch (const std::exception&) {
        return std::unexpected(QStringLiteral("not valid JSON"));
    }
    return std::move(builder.root);
}
