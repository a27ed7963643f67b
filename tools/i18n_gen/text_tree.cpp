/*
 * Each data file's JSON is parsed recursively into a tree of Member values, and the finished tree
 * is then checked in separate passes. Parsing goes from parseTree to parseNode, which hands each
 * value to parseMember, and an object without a kind marker goes back to parseNode as a deeper
 * level. The checks walk the language tree beside the base tree and look up references in the base
 * by dotted key. Problems found in the data are thrown as DataError, usually led by the dotted key
 * built up on the way down, so the first one ends the run.
 */
#include "text_tree.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace i18n_gen {
namespace {

using Json = nlohmann::ordered_json;

// The empty test must come first because name[0] is read next. The casts matter because the cctype
// functions are undefined for negative char values, which UTF-8 bytes can be.
bool isIdentifier(const std::string& name) {
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Splits "Open ({seconds})" into literal and placeholder pieces.
Template parseTemplate(const std::string& text, const std::string& key) {
    // For the example above, the result is literal "Open (", placeholder "seconds", literal ")".
    // An empty text gives an empty list.
    Template pieces;
    std::string literal;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A placeholder's own closing brace is skipped below, so a '}' seen here has no opening
        // one.
        if (text[i] == '}')
            throw DataError(key + ": stray '}' in \"" + text + "\"");
        if (text[i] != '{') {
            literal += text[i];
            continue;
        }
        // An unclosed '{' yields an empty name, so it fails the same identifier test as "{}" or
        // "{a b}".
        const std::size_t close = text.find('}', i);
        const std::string name = close == std::string::npos ? std::string() : text.substr(i + 1, close - i - 1);
        if (!isIdentifier(name))
            throw DataError(key + ": bad placeholder in \"" + text + "\"");
        if (!literal.empty())
            pieces.push_back({Piece::Type::literal, literal, {}, {}});
        literal.clear();
        pieces.push_back({Piece::Type::placeholder, name, {}, {}});
        // The loop's ++i then steps past the closing brace.
        i = close;
    }
    if (!literal.empty())
        pieces.push_back({Piece::Type::literal, literal, {}, {}});
    return pieces;
}

// Keeps the order of first appearance and drops repeats: "{a} {b} {a}" adds a, then b. Names
// already in args stay where they are, so it can be called once per plural form on the same list.
void addArgs(const Template& pieces, std::vector<std::string>& args) {
    for (const Piece& piece : pieces) {
        if ((piece.type == Piece::Type::placeholder || piece.type == Piece::Type::link) &&
            std::find(args.begin(), args.end(), piece.value) == args.end())
            args.push_back(piece.value);
    }
}

std::string plainString(const Json& json, const std::string& key) {
    if (!json.is_string())
        throw DataError(key + ": expected a text");
    const std::string text = json.get<std::string>();
    if (text.find('{') != std::string::npos || text.find('}') != std::string::npos)
        throw DataError(key + ": braces in a fixed text; a text with arguments is written as {\"@fn\": ...}");
    return text;
}

// "@link" is tested before "@ref" because a link piece may carry both, the second naming the key
// that supplies its text. A bare reference must have "@ref" as its only field.
Template parsePieces(const Json& json, const std::string& key, bool allowLinks) {
    if (!json.is_array())
        throw DataError(key + ": expected a list of pieces");
    Template pieces;
    for (const Json& piece : json) {
        if (piece.is_string()) {
            pieces.push_back({Piece::Type::literal, plainString(piece, key), {}, {}});
        } else if (piece.is_object() && piece.contains("@link")) {
            if (!allowLinks)
                throw DataError(key + ": links belong in rich texts only");
            Piece link{Piece::Type::link, piece.at("@link").get<std::string>(), {}, {}};
            if (!isIdentifier(link.value))
                throw DataError(key + ": bad link builder name");
            if (piece.contains("@ref"))
                link.linkRef = piece.at("@ref").get<std::string>();
            else
                link.linkText = plainString(piece.at("text"), key);
            pieces.push_back(link);
        } else if (piece.is_object() && piece.contains("@ref") && piece.size() == 1) {
            pieces.push_back({Piece::Type::reference, piece.at("@ref").get<std::string>(), {}, {}});
        } else {
            throw DataError(key + ": unknown piece " + piece.dump());
        }
    }
    return pieces;
}

// Declared ahead because parseNode and parseMember call each other.
Member parseMember(const std::string& name, const Json& json, const std::string& key);

Member parseNode(const std::string& name, const Json& json, const std::string& key) {
    Member node;
    node.name = name;
    node.kind = Kind::node;
    // ordered_json iterates in file order, so children keep the order in which the file lists
    // them.
    for (const auto& [childName, value] : json.items()) {
        if (!isIdentifier(childName))
            throw DataError(key + ": bad member name \"" + childName + "\"");
        node.children.push_back(parseMember(childName, value, key.empty() ? childName : key + "." + childName));
    }
    return node;
}

// The JSON type picks the kind first, then the marker key does. Null is accepted only as a list
// item.
Member parseMember(const std::string& name, const Json& json, const std::string& key) {
    Member member;
    member.name = name;
    if (json.is_string()) {
        member.kind = Kind::text;
        member.text = plainString(json, key);
        return member;
    }
    if (json.is_array()) {
        member.kind = Kind::list;
        // A null item keeps its slot, so ["a", null, "c"] still has three items and "c" stays at
        // index 2.
        for (const Json& item : json)
            member.items.push_back(item.is_null() ? std::nullopt : std::optional(plainString(item, key)));
        return member;
    }
    if (!json.is_object())
        throw DataError(key + ": unexpected value " + json.dump());
    if (json.contains("@fn")) {
        member.kind = Kind::function;
        member.pieces = parseTemplate(json.at("@fn").get<std::string>(), key);
        addArgs(member.pieces, member.args);
    } else if (json.contains("@plural")) {
        member.kind = Kind::plural;
        member.countArg = json.at("@plural").get<std::string>();
        if (!isIdentifier(member.countArg))
            throw DataError(key + ": bad count argument");
        // The count argument goes first, whatever the forms mention. With count n, "{n} file" and
        // "{n} files in {dir}" give the arguments n, dir.
        member.args.push_back(member.countArg);
        for (const auto& [form, text] : json.items()) {
            if (form == "@plural")
                continue;
            if (std::find(kPluralForms.begin(), kPluralForms.end(), form) == kPluralForms.end())
                throw DataError(key + ": unknown plural form \"" + form + "\"");
            member.forms[form] = parseTemplate(text.get<std::string>(), key);
            addArgs(member.forms[form], member.args);
        }
        if (!member.forms.contains("other"))
            throw DataError(key + ": a plural text needs an \"other\" form");
    } else if (json.contains("@rich")) {
        member.kind = Kind::rich;
        member.pieces = parsePieces(json.at("@rich"), key, true);
        addArgs(member.pieces, member.args);
    } else if (json.contains("@linked")) {
        member.kind = Kind::linked;
        member.pieces = parsePieces(json.at("@linked"), key, false);
    } else if (json.contains("@map")) {
        member.kind = Kind::map;
        for (const auto& [entryKey, text] : json.at("@map").items())
            member.entries.emplace_back(entryKey, plainString(text, key + "." + entryKey));
    } else {
        // Returns before the size test below, since a node may have any number of fields. A
        // mistyped marker also lands here and is refused, because '@' cannot start a member name.
        return parseNode(name, json, key);
    }
    // A plural is exempt because its forms sit beside the marker. For the other kinds this also
    // rejects two markers in one object.
    if (json.size() != 1 && member.kind != Kind::plural)
        throw DataError(key + ": extra fields beside the kind marker");
    return member;
}

bool producesText(Kind kind) { return kind == Kind::text || kind == Kind::linked; }
bool isTextFunction(Kind kind) { return kind == Kind::function || kind == Kind::plural; }

// Only keys present in the language are visited, so an untranslated key passes without an error.
void checkMember(Member& language, const Member& base, const std::string& key) {
    // Text and linked take no arguments, and function and plural both take some, so a translation
    // may swap within each pair. A language can thus use a plural where the base has a plain
    // function.
    const bool compatible = language.kind == base.kind || (producesText(language.kind) && producesText(base.kind)) ||
                            (isTextFunction(language.kind) && isTextFunction(base.kind));
    if (!compatible)
        throw DataError(key + ": its kind differs from the base language's");
    switch (language.kind) {
    case Kind::node:
        for (Member& child : language.children) {
            const Member* baseChild = base.child(child.name);
            if (!baseChild)
                throw DataError(key + "." + child.name + ": not a key of the base language");
            checkMember(child, *baseChild, key + "." + child.name);
        }
        break;
    // A shorter list is accepted.
    case Kind::list:
        if (language.items.size() > base.items.size())
            throw DataError(key + ": more items than the base language's list");
        break;
    case Kind::map:
        for (const auto& [entryKey, text] : language.entries) {
            if (std::none_of(base.entries.begin(), base.entries.end(),
                             [&](const auto& entry) { return entry.first == entryKey; }))
                throw DataError(key + "." + entryKey + ": not an entry of the base language's map");
        }
        break;
    case Kind::function:
    case Kind::plural:
    case Kind::rich:
        for (const std::string& arg : language.args) {
            if (std::find(base.args.begin(), base.args.end(), arg) == base.args.end())
                throw DataError(key + ": argument \"" + arg + "\" is not one of the base language's");
        }
        // After the subset test, the base's list replaces the language's own, so both have the
        // same arguments in the same order. If the base has n, dir and the translation uses only
        // dir, it still ends up with n, dir.
        language.args = base.args;
        break;
    case Kind::text:
    case Kind::linked:
        break;
    }
}

// No switch on kind is needed: parsing fills only the fields of a member's own kind, and the rest
// are empty.
void collectReferences(const Member& member, std::vector<std::string>& refs) {
    auto fromPieces = [&refs](const Template& pieces) {
        for (const Piece& piece : pieces) {
            if (piece.type == Piece::Type::reference)
                refs.push_back(piece.value);
            if (piece.type == Piece::Type::link && !piece.linkRef.empty())
                refs.push_back(piece.linkRef);
        }
    };
    fromPieces(member.pieces);
    for (const auto& [form, pieces] : member.forms)
        fromPieces(pieces);
    for (const Member& child : member.children)
        collectReferences(child, refs);
}

// For "menu.open" the first pass takes "menu" (dot at 4), the second starts at 5, finds no further
// dot and returns "open". A missing part makes current null and ends the loop. The result points
// into root.
const Member* findKey(const Member& root, const std::string& key) {
    const Member* current = &root;
    std::size_t start = 0;
    while (current) {
        const std::size_t dot = key.find('.', start);
        current = current->child(key.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            return current;
        start = dot + 1;
    }
    return nullptr;
}

// A reference must end, possibly through other linked texts, in fixed texts.
void checkTarget(const std::string& key, const Member& base, std::set<std::string>& chain) {
    const Member* target = findKey(base, key);
    if (!target || !producesText(target->kind))
        throw DataError("reference to \"" + key + "\", which is not a fixed or linked text");
    if (target->kind == Kind::text)
        return;
    // chain holds the linked texts on the current path, not all those visited. Meeting one again
    // means a circle, which would otherwise recurse without end.
    if (!chain.insert(key).second)
        throw DataError("linked texts refer to each other in a circle at \"" + key + "\"");
    std::vector<std::string> next;
    collectReferences(*target, next);
    for (const std::string& nextKey : next)
        checkTarget(nextKey, base, chain);
    // Removing the key lets two linked texts share a target: if a refers to b and c, and both
    // refer to linked text d, the second visit to d is no circle.
    chain.erase(key);
}

} // namespace

// The pointer refers to an element of children, so adding or removing children can invalidate it.
const Member* Member::child(const std::string& childName) const {
    const auto it = std::find_if(children.begin(), children.end(),
                                 [&](const Member& member) { return member.name == childName; });
    return it == children.end() ? nullptr : &*it;
}

Member parseTree(const nlohmann::ordered_json& json) {
    if (!json.is_object())
        throw DataError("a data file holds one object");
    // The root has an empty name and key, which is why top-level keys get no leading dot.
    return parseNode({}, json, {});
}

void checkAgainstBase(Member& language, const Member& base) {
    // The roots are stepped over here rather than passed to checkMember, so that error keys begin
    // with the section name.
    for (Member& section : language.children) {
        const Member* baseSection = base.child(section.name);
        if (!baseSection)
            throw DataError(section.name + ": not a section of the base language");
        checkMember(section, *baseSection, section.name);
    }
}

void checkReferences(const Member& tree, const Member& base) {
    std::vector<std::string> refs;
    collectReferences(tree, refs);
    // One set serves all references, since each successful checkTarget leaves it empty again.
    std::set<std::string> chain;
    for (const std::string& ref : refs)
        checkTarget(ref, base, chain);
}

} // namespace i18n_gen
