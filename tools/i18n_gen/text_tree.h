#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace i18n_gen {

// A fault in a data file, reported with the key it concerns.
struct DataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Kind { node, text, list, map, function, plural, rich, linked };

// A piece of a template, a linked text or a rich text.
struct Piece {
    enum class Type { literal, placeholder, reference, link } type;
    std::string value;     // literal text, placeholder name, referenced key or link builder name
    std::string linkText;  // link pieces: fixed link text (empty when linkRef is set)
    std::string linkRef;   // link pieces: key whose text the link shows
};

using Template = std::vector<Piece>;

inline const std::vector<std::string> kPluralForms = {"zero", "one", "two", "few", "many", "other"};

struct Member {
    std::string name;
    Kind kind = Kind::text;
    std::string text;                                            // text
    std::vector<std::optional<std::string>> items;               // list (nullopt: not translated)
    std::vector<std::pair<std::string, std::string>> entries;    // map
    Template pieces;                                             // function, linked, rich
    std::string countArg;                                        // plural
    std::map<std::string, Template> forms;                       // plural, by form name
    std::vector<std::string> args;                               // function/plural: arguments; rich: link names
    std::vector<Member> children;                                // node

    const Member* child(const std::string& childName) const;
};

// Reads a tree from a data file's JSON. Keys starting with '@' mark the kind of a value.
Member parseTree(const nlohmann::ordered_json& json);

// Checks a language tree against the base tree: every key must exist there with a compatible kind, and functions
// may use only the base's arguments. Fills args of the language's functions with the base's signature.
void checkAgainstBase(Member& language, const Member& base);

// Checks that every reference of tree points at a fixed or linked text of base.
void checkReferences(const Member& tree, const Member& base);

} // namespace i18n_gen
