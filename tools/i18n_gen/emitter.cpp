#include "emitter.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>
#include <vector>

namespace i18n_gen {
namespace {

// Member names that C++ or the node classes reserve get a trailing underscore.
const std::set<std::string> kReserved = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
    "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr",
    "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete",
    "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "final", "float", "for",
    "friend", "goto", "if", "import", "inline", "int", "long", "module", "mutable", "namespace", "new", "noexcept",
    "not", "not_eq", "nullptr", "operator", "or", "or_eq", "override", "private", "protected", "public", "register",
    "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast",
    "struct", "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
    "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq", "linux", "unix",
    "root", "locale", "entries", "t", "args", "links"};

std::string identifier(const std::string& name) { return kReserved.contains(name) ? name + "_" : name; }

std::string capitalized(std::string name) {
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

std::string factoryName(const std::string& child) { return "create" + capitalized(child); }

// The field that keeps a child node once built.
std::string storage(const std::string& child) { return child + "Node_"; }

std::string className(const std::vector<std::string>& path, const std::string& suffix) {
    if (path.empty())
        return suffix == "En" ? "Translations" : "Translations" + suffix;
    std::string name = "Translations";
    for (const std::string& segment : path)
        name += capitalized(segment);
    return name + suffix;
}

std::string joinKey(const std::vector<std::string>& path, const std::string& last) {
    std::string key;
    for (const std::string& segment : path)
        key += segment + ".";
    return key + last;
}

// The body of a u"" literal: printable ASCII as is, everything else escaped so the source stays ASCII.
std::string literalBody(const std::string& utf8) {
    std::ostringstream out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        std::uint32_t code = byte;
        int extra = 0;
        if (byte >= 0xF0) {
            code = byte & 0x07u;
            extra = 3;
        } else if (byte >= 0xE0) {
            code = byte & 0x0Fu;
            extra = 2;
        } else if (byte >= 0xC0) {
            code = byte & 0x1Fu;
            extra = 1;
        } else if (byte >= 0x80) {
            throw DataError("invalid UTF-8 in \"" + utf8 + "\"");
        }
        if (i + static_cast<std::size_t>(extra) >= utf8.size() && extra > 0)
            throw DataError("truncated UTF-8 in \"" + utf8 + "\"");
        for (int k = 1; k <= extra; ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3Fu);
        i += static_cast<std::size_t>(extra) + 1;
        char buffer[16];
        if (code == '"' || code == '\\') {
            out << '\\' << static_cast<char>(code);
        } else if (code == '\n') {
            out << "\\n";
        } else if (code >= 0x20 && code < 0x7F) {
            out << static_cast<char>(code);
        } else if (code < 0xA0) {
            std::snprintf(buffer, sizeof buffer, "\\%03o", code);
            out << buffer;
        } else if (code <= 0xFFFF) {
            std::snprintf(buffer, sizeof buffer, "\\u%04X", code);
            out << buffer;
        } else {
            std::snprintf(buffer, sizeof buffer, "\\U%08X", code);
            out << buffer;
        }
    }
    return out.str();
}

std::string qs(const std::string& utf8) { return "u\"" + literalBody(utf8) + "\"_s"; }
std::string view(const std::string& utf8) { return "u\"" + literalBody(utf8) + "\""; }

// root().pages().about().termsAndConditions() for "pages.about.termsAndConditions".
std::string accessPath(const std::string& owner, const std::string& key) {
    std::string call = owner;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = key.find('.', start);
        call += "." + identifier(key.substr(start, dot == std::string::npos ? std::string::npos : dot - start)) + "()";
        if (dot == std::string::npos)
            return call;
        start = dot + 1;
    }
}

std::string textExpression(const Template& pieces) {
    std::vector<std::string> parts;
    for (const Piece& piece : pieces) {
        switch (piece.type) {
        case Piece::Type::literal:
            parts.push_back(qs(piece.value));
            break;
        case Piece::Type::placeholder:
            parts.push_back(identifier(piece.value) + ".toText()");
            break;
        case Piece::Type::reference:
            parts.push_back(accessPath("root()", piece.value));
            break;
        case Piece::Type::link:
            throw DataError("a link outside a rich text");
        }
    }
    if (parts.empty())
        return "QString()";
    std::string expression = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i)
        expression += " % " + parts[i];
    return parts.size() == 1 ? expression : "QString(" + expression + ")";
}

std::string richExpression(const Template& pieces) {
    std::string expression = "RichText{";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        if (i > 0)
            expression += ", ";
        if (piece.type == Piece::Type::literal) {
            expression += "TextSpan::plain(" + qs(piece.value) + ")";
        } else if (piece.type == Piece::Type::reference) {
            expression += "TextSpan::plain(" + accessPath("root()", piece.value) + ")";
        } else if (piece.type == Piece::Type::link) {
            const std::string text = piece.linkRef.empty() ? qs(piece.linkText) : accessPath("root()", piece.linkRef);
            expression += "buildLink(" + identifier(piece.value) + ", " + text + ")";
        } else {
            throw DataError("a placeholder inside a rich text");
        }
    }
    return expression + "}";
}

bool uses(const Member& member, const std::string& arg) {
    auto inPieces = [&arg](const Template& pieces) {
        for (const Piece& piece : pieces) {
            if ((piece.type == Piece::Type::placeholder || piece.type == Piece::Type::link) && piece.value == arg)
                return true;
        }
        return false;
    };
    if (member.kind == Kind::plural && member.countArg == arg)
        return true;
    if (inPieces(member.pieces))
        return true;
    for (const auto& [form, pieces] : member.forms) {
        if (inPieces(pieces))
            return true;
    }
    return false;
}

// "const TextArg& seconds" list; names that the body does not use are left out.
std::string parameters(const Member& member, bool named) {
    const std::string type = member.kind == Kind::rich ? "const LinkBuilder&" : "const TextArg&";
    std::string result;
    for (std::size_t i = 0; i < member.args.size(); ++i) {
        if (i > 0)
            result += ", ";
        result += type;
        if (named && uses(member, member.args[i]))
            result += " " + identifier(member.args[i]);
    }
    return result;
}

std::string returnType(Kind kind) {
    switch (kind) {
    case Kind::list:
        return "QStringList";
    case Kind::map:
        return "TextMap";
    case Kind::rich:
        return "RichText";
    default:
        return "QString";
    }
}

// The body expression of a member; base supplies what a partial list or map lacks.
std::string bodyExpression(const Member& member, const Member& base, const std::string& localeValue) {
    switch (member.kind) {
    case Kind::text:
        return qs(member.text);
    case Kind::list: {
        std::string result = "QStringList{";
        for (std::size_t i = 0; i < base.items.size(); ++i) {
            const bool own = i < member.items.size() && member.items[i].has_value();
            result += (i > 0 ? ", " : "") + qs(own ? *member.items[i] : *base.items[i]);
        }
        return result + "}";
    }
    case Kind::map: {
        std::string result = "TextMap{";
        bool first = true;
        for (const auto& [key, baseText] : base.entries) {
            std::string text = baseText;
            for (const auto& [ownKey, ownText] : member.entries) {
                if (ownKey == key)
                    text = ownText;
            }
            result += (first ? "{" : ", {") + qs(key) + ", " + qs(text) + "}";
            first = false;
        }
        return result + "}";
    }
    case Kind::function:
    case Kind::linked:
        return textExpression(member.pieces);
    case Kind::plural: {
        std::string result = "selectPlural(AppLocale::" + localeValue + ", " + identifier(member.countArg) + ", {";
        bool first = true;
        // Every form is named, the missing ones as nullopt, so the aggregate is complete.
        for (const std::string& form : kPluralForms) {
            const auto it = member.forms.find(form);
            result += (first ? "." : ", .") + form + " = " +
                      (it == member.forms.end() ? std::string("std::nullopt") : textExpression(it->second));
            first = false;
        }
        return result + "})";
    }
    case Kind::rich:
        return richExpression(member.pieces);
    case Kind::node:
        break;
    }
    throw DataError("a node has no text");
}

std::string signature(const Member& member, bool named) {
    if (member.kind == Kind::function || member.kind == Kind::plural || member.kind == Kind::rich)
        return identifier(member.name) + "(" + parameters(member, named) + ") const";
    return identifier(member.name) + "() const";
}

void checkNames(const Member& node, const std::vector<std::string>& path) {
    std::set<std::string> names;
    for (const Member& member : node.children) {
        names.insert(identifier(member.name));
        if (member.kind == Kind::node)
            names.insert(factoryName(member.name));
    }
    if (names.size() != node.children.size() + static_cast<std::size_t>(std::count_if(
                                                   node.children.begin(), node.children.end(),
                                                   [](const Member& member) { return member.kind == Kind::node; })))
        throw DataError(joinKey(path, "") + ": member names collide in C++");
}

// ---- English classes ----

void declareNode(const Member& node, const std::vector<std::string>& path, std::ostringstream& out) {
    for (const Member& child : node.children) {
        if (child.kind == Kind::node) {
            std::vector<std::string> childPath = path;
            childPath.push_back(child.name);
            declareNode(child, childPath, out);
        }
    }
    checkNames(node, path);
    const bool isRoot = path.empty();
    const std::string name = className(path, "En");
    if (isRoot) {
        out << "class Translations {\npublic:\n    Translations();\n    virtual ~Translations();\n"
            << "    Translations(const Translations&) = delete;\n    Translations& operator=(const Translations&) = "
               "delete;\n\n"
            << "    // The tree's language and its own lookup table.\n    AppLocale locale() const { return locale_; }\n"
            << "    std::span<const TranslationEntry> entries() const { return entries_; }\n"
            << "    // The value of a dotted key from this tree's own table; null for any other key.\n"
            << "    TextValue operator[](QStringView key) const;\n\n";
    } else {
        out << "class " << name << " : public TranslationNode {\npublic:\n    using TranslationNode::TranslationNode;\n"
            << "    ~" << name << "() override;\n\n";
    }
    for (const Member& member : node.children) {
        if (member.kind == Kind::node) {
            std::vector<std::string> childPath = path;
            childPath.push_back(member.name);
            out << "    const " << className(childPath, "En") << "& " << identifier(member.name) << "() const;\n";
        } else {
            out << "    virtual " << returnType(member.kind) << " " << signature(member, true) << ";\n";
        }
    }
    out << "\nprotected:\n";
    if (isRoot)
        out << "    Translations(AppLocale locale, std::span<const TranslationEntry> entries);\n";
    for (const Member& member : node.children) {
        if (member.kind != Kind::node)
            continue;
        std::vector<std::string> childPath = path;
        childPath.push_back(member.name);
        out << "    virtual std::unique_ptr<TranslationNode> " << factoryName(member.name) << "() const; // a "
            << className(childPath, "En") << "\n";
    }
    out << "\nprivate:\n";
    if (isRoot)
        out << "    AppLocale locale_;\n    std::span<const TranslationEntry> entries_;\n";
    for (const Member& member : node.children) {
        if (member.kind != Kind::node)
            continue;
        std::vector<std::string> childPath = path;
        childPath.push_back(member.name);
        out << "    mutable std::unique_ptr<TranslationNode> " << storage(member.name) << ";\n";
    }
    out << "};\n\n";
}

void defineNode(const Member& node, const std::vector<std::string>& path, std::ostringstream& out) {
    const std::string name = className(path, "En");
    if (!path.empty())
        out << name << "::~" << name << "() = default;\n\n";
    for (const Member& member : node.children) {
        if (member.kind == Kind::node) {
            std::vector<std::string> childPath = path;
            childPath.push_back(member.name);
            const std::string childClass = className(childPath, "En");
            const std::string owner = path.empty() ? "*this" : "root()";
            out << "const " << childClass << "& " << name << "::" << identifier(member.name) << "() const {\n"
                << "    if (!" << storage(member.name) << ")\n        " << storage(member.name) << " = "
                << factoryName(member.name) << "();\n    return static_cast<const " << childClass << "&>(*"
                << storage(member.name) << ");\n}\n\n"
                << "std::unique_ptr<TranslationNode> " << name << "::" << factoryName(member.name)
                << "() const {\n    return std::unique_ptr<TranslationNode>(new " << childClass << "(" << owner
                << "));\n}\n\n";
        } else {
            out << returnType(member.kind) << " " << name << "::" << signature(member, true) << " {\n    return "
                << bodyExpression(member, member, "en") << ";\n}\n\n";
        }
    }
    for (const Member& member : node.children) {
        if (member.kind == Kind::node) {
            std::vector<std::string> childPath = path;
            childPath.push_back(member.name);
            defineNode(member, childPath, out);
        }
    }
}

void forwardDeclare(const Member& node, const std::vector<std::string>& path, std::ostringstream& out) {
    for (const Member& child : node.children) {
        if (child.kind != Kind::node)
            continue;
        std::vector<std::string> childPath = path;
        childPath.push_back(child.name);
        out << "class " << className(childPath, "En") << ";\n";
        forwardDeclare(child, childPath, out);
    }
}

// ---- lookup tables ----

// The reader of a linked text or function key: a captureless lambda, so the table stays a constant.
std::string readLambda(const Member& member, const std::string& key) {
    const std::string call = accessPath("t", key);
    if (member.kind == Kind::linked)
        return "[](const Translations& t) -> QString { return " + call + "; }, nullptr, nullptr";
    const bool rich = member.kind == Kind::rich;
    const std::string argsName = rich ? "links" : "args";
    std::string arguments;
    for (std::size_t i = 0; i < member.args.size(); ++i)
        arguments += (i > 0 ? ", " : "") + argsName + ".value(" + qs(member.args[i]) + ")";
    const std::string callWithArgs = call.substr(0, call.size() - 2) + "(" + arguments + ")";
    const std::string parameter = std::string(rich ? "const LinkBuilders&" : "const TextArgs&") +
                                  (member.args.empty() ? "" : " " + argsName);
    const std::string lambda = "[](const Translations& t, " + parameter + ") -> " + returnType(member.kind) +
                               " {\n         return " + callWithArgs + ";\n     }";
    return rich ? "nullptr, nullptr, " + lambda : "nullptr, " + lambda + ", nullptr";
}

void tableRows(const Member& node, const std::vector<std::string>& path, std::ostringstream& out) {
    for (const Member& member : node.children) {
        const std::string key = joinKey(path, member.name);
        switch (member.kind) {
        case Kind::node: {
            std::vector<std::string> childPath = path;
            childPath.push_back(member.name);
            tableRows(member, childPath, out);
            break;
        }
        case Kind::text:
            out << "    {" << view(key) << ", TextKind::text, " << view(member.text) << ", nullptr},\n";
            break;
        case Kind::list:
            for (std::size_t i = 0; i < member.items.size(); ++i) {
                if (member.items[i])
                    out << "    {" << view(key + "." + std::to_string(i)) << ", TextKind::listItem, "
                        << view(*member.items[i]) << ", nullptr},\n";
            }
            break;
        case Kind::map:
            for (const auto& [entryKey, text] : member.entries)
                out << "    {" << view(key + "." + entryKey) << ", TextKind::mapEntry, " << view(text)
                    << ", nullptr},\n";
            break;
        case Kind::linked:
        case Kind::function:
        case Kind::plural:
        case Kind::rich: {
            const char* kind = member.kind == Kind::linked     ? "linked"
                               : member.kind == Kind::function ? "function"
                               : member.kind == Kind::plural   ? "plural"
                                                               : "rich";
            out << "    {" << view(key) << ", TextKind::" << kind << ", {},\n     " << readLambda(member, key)
                << "},\n";
            break;
        }
        }
    }
}

std::string tableDefinition(const Member& tree, const std::string& name) {
    std::ostringstream rows;
    tableRows(tree, {}, rows);
    if (rows.str().empty())
        return "constexpr std::span<const TranslationEntry> " + name + ";\n\n";
    return "constexpr TranslationEntry " + name + "[] = {\n" + rows.str() + "};\n\n";
}

const char* kHeaderNote = "// Generated by i18n_gen from the files in assets/i18n; do not edit.\n";

// ---- another language ----

bool hasOwnTexts(const Member& node) { return !node.children.empty(); }

void languageClasses(const Member& node, const Member& base, const std::vector<std::string>& path,
                     const std::string& suffix, const std::string& localeValue, std::ostringstream& out) {
    for (const Member& child : node.children) {
        if (child.kind == Kind::node && hasOwnTexts(child)) {
            std::vector<std::string> childPath = path;
            childPath.push_back(child.name);
            languageClasses(child, *base.child(child.name), childPath, suffix, localeValue, out);
        }
    }
    if (path.empty())
        return;
    const std::string name = className(path, suffix);
    const std::string baseName = className(path, "En");
    out << "class " << name << " final : public " << baseName << " {\npublic:\n    using " << baseName << "::"
        << baseName << ";\n";
    std::ostringstream factories;
    for (const Member& member : node.children) {
        const Member& baseMember = *base.child(member.name);
        if (member.kind == Kind::node) {
            if (!hasOwnTexts(member))
                continue;
            std::vector<std::string> childPath = path;
            childPath.push_back(member.name);
            factories << "    std::unique_ptr<TranslationNode> " << factoryName(member.name)
                      << "() const override {\n        return std::unique_ptr<TranslationNode>(new "
                      << className(childPath, suffix) << "(root()));\n    }\n";
            continue;
        }
        out << "    " << returnType(baseMember.kind) << " " << signature(member, true) << " override {\n        return "
            << bodyExpression(member, baseMember, localeValue) << ";\n    }\n";
    }
    if (!factories.str().empty())
        out << "\nprotected:\n" << factories.str();
    out << "};\n\n";
}

std::string localeValueOf(const std::string& tag) {
    const std::size_t underscore = tag.find('_');
    if (underscore == std::string::npos)
        return tag;
    std::string country = tag.substr(underscore + 1);
    for (char& c : country)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tag.substr(0, underscore) + capitalized(country);
}

} // namespace

void emitBase(const Member& base, Files& files) {
    std::ostringstream header;
    header << "#pragma once\n\n" << kHeaderNote
           << "\n#include \"core/localization/app_locale.h\"\n#include \"core/localization/translation_values.h\"\n\n"
           << "#include <QStringList>\n\n#include <memory>\n#include <span>\n\n";
    forwardDeclare(base, {}, header);
    header << "\n";
    declareNode(base, {}, header);
    files["translations.h"] = header.str();

    const std::string prelude = std::string(kHeaderNote) +
                                "#include \"gen/translations.h\"\n\n#include \"core/localization/plural_rules.h\"\n\n"
                                "using namespace Qt::StringLiterals;\n\n";
    std::ostringstream root;
    root << prelude << "namespace {\n\n" << tableDefinition(base, "kEntries") << "} // namespace\n\n"
         << "Translations::Translations() : Translations(AppLocale::en, kEntries) {}\n\n"
         << "Translations::Translations(AppLocale locale, std::span<const TranslationEntry> entries)\n"
         << "    : locale_(locale), entries_(entries) {}\n\nTranslations::~Translations() = default;\n\n"
         << "TextValue Translations::operator[](QStringView key) const {\n"
         << "    for (const TranslationEntry& entry : entries_) {\n        if (entry.key != key)\n            continue;\n"
         << "        return valueOf(entry, *this);\n    }\n    return {};\n}\n\n";
    for (const Member& section : base.children) {
        if (section.kind != Kind::node)
            throw DataError(section.name + ": a section must be a node");
    }
    // Section getters and factories of the root.
    for (const Member& section : base.children) {
        const std::string childClass = className({section.name}, "En");
        root << "const " << childClass << "& Translations::" << identifier(section.name) << "() const {\n"
             << "    if (!" << storage(section.name) << ")\n        " << storage(section.name) << " = "
             << factoryName(section.name) << "();\n    return static_cast<const " << childClass << "&>(*"
             << storage(section.name) << ");\n}\n\n"
             << "std::unique_ptr<TranslationNode> Translations::" << factoryName(section.name)
             << "() const {\n    return std::unique_ptr<TranslationNode>(new " << childClass << "(*this));\n}\n\n";
    }
    files["translations_en.cpp"] = root.str();

    for (const Member& section : base.children) {
        std::ostringstream out;
        out << prelude;
        defineNode(section, {section.name}, out);
        files["translations_en_" + section.name + ".cpp"] = out.str();
    }
}

void emitLanguages(const std::vector<Language>& languages, const Member& base, const std::string& nameSpace,
                   bool withRegistry, Files& files) {
    std::ostringstream out;
    out << kHeaderNote << "#include \"gen/translations.h\"\n\n#include \"core/localization/plural_rules.h\"\n"
        << "#include \"core/localization/translation_module.h\"\n\nusing namespace Qt::StringLiterals;\n\n";
    for (const Language& language : languages) {
        const std::string localeValue = localeValueOf(language.tag);
        const std::string suffix = capitalized(localeValue);
        const std::string table = "kEntries" + suffix;
        out << "// Module translations_" << language.tag << ".\nnamespace {\n\n";
        languageClasses(language.tree, base, {}, suffix, localeValue, out);
        out << tableDefinition(language.tree, table);
        out << "class Translations" << suffix << " final : public Translations {\npublic:\n    Translations" << suffix
            << "() : Translations(AppLocale::" << localeValue << ", " << table << ") {}\n";
        std::ostringstream factories;
        for (const Member& section : language.tree.children) {
            if (!hasOwnTexts(section))
                continue;
            factories << "    std::unique_ptr<TranslationNode> " << factoryName(section.name)
                      << "() const override {\n        return std::unique_ptr<TranslationNode>(new "
                      << className({section.name}, suffix) << "(*this));\n    }\n";
        }
        if (!factories.str().empty())
            out << "\nprotected:\n" << factories.str();
        out << "};\n\n} // namespace\n\n";
        if (!nameSpace.empty())
            out << "namespace " << nameSpace << " {\n";
        out << "std::shared_ptr<const Translations> buildTranslations" << suffix << "();\n"
            << "std::shared_ptr<const Translations> buildTranslations" << suffix << "() {\n"
            << "    return std::shared_ptr<const Translations>(new Translations" << suffix << "());\n}\n";
        if (!nameSpace.empty())
            out << "} // namespace " << nameSpace << "\n";
        out << "\n";
    }
    if (withRegistry) {
        out << "std::span<const TranslationModule> builtInTranslationModules() {\n"
            << "    static constexpr TranslationModule modules[] = {\n";
        for (const Language& language : languages) {
            const std::string localeValue = localeValueOf(language.tag);
            out << "        {AppLocale::" << localeValue << ", " << view("translations_" + language.tag)
                << ", &buildTranslations" << capitalized(localeValue) << "},\n";
        }
        out << "    };\n    return modules;\n}\n";
    }
    files["translation_languages.cpp"] = out.str();
}

} // namespace i18n_gen
