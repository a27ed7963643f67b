#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <variant>

class Translations;

// An argument of a text function: a number or a text, inserted in its plain text form.
class TextArg {
public:
    TextArg() = default;
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    TextArg(T value) : value_(static_cast<qint64>(value)) {}
    template <std::floating_point T>
    TextArg(T value) : value_(static_cast<double>(value)) {}
    TextArg(QString text) : value_(std::move(text)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool isNumber() const { return !isNull() && !std::holds_alternative<QString>(value_); }

    // A whole number as its decimal digits, another number in its shortest form, a text unchanged, nothing empty.
    QString toText() const;

    const std::variant<std::monostate, qint64, double, QString>& value() const { return value_; }

private:
    std::variant<std::monostate, qint64, double, QString> value_;
};

// Named arguments of a text function reached through the lookup by key.
using TextArgs = QHash<QString, TextArg>;

// One piece of a rich text: fixed text, or a link piece that a caller-supplied builder made.
struct TextSpan {
    QString text;
    std::function<void()> onTap; // set on link pieces

    bool isLink() const { return static_cast<bool>(onTap); }
    static TextSpan plain(QString text) { return {std::move(text), {}}; }
    static TextSpan link(QString text, std::function<void()> onTap) { return {std::move(text), std::move(onTap)}; }
};

using RichText = QList<TextSpan>;
using LinkBuilder = std::function<TextSpan(const QString& linkText)>;
using LinkBuilders = QHash<QString, LinkBuilder>;

// The piece a builder makes for a link's text; without a builder the text stays a plain piece.
TextSpan buildLink(const LinkBuilder& builder, const QString& linkText);
// The text a rich text reads as, without its links.
QString plainText(const RichText& text);

// A map of texts keyed by a data value, in definition order.
class TextMap {
public:
    using Entry = std::pair<QString, QString>;

    TextMap() = default;
    TextMap(std::initializer_list<Entry> entries) : entries_(entries) {}

    qsizetype size() const { return entries_.size(); }
    bool contains(QStringView key) const;
    // The label of key, or fallback when the map has no entry for it.
    QString value(QStringView key, const QString& fallback = {}) const;
    QStringList keys() const;

    const QList<Entry>& entries() const { return entries_; }
    QList<Entry>::const_iterator begin() const { return entries_.begin(); }
    QList<Entry>::const_iterator end() const { return entries_.end(); }

private:
    QList<Entry> entries_;
};

using TextFunction = std::function<QString(const TextArgs&)>;
using RichTextFunction = std::function<RichText(const LinkBuilders&)>;

// What the lookup by key gives: nothing, a text, a text function or a rich-text function. Functions read the
// tree they came from when called, so they must not outlive it.
class TextValue {
public:
    TextValue() = default;
    TextValue(QString text) : value_(std::move(text)) {}
    TextValue(TextFunction function) : value_(std::move(function)) {}
    TextValue(RichTextFunction function) : value_(std::move(function)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    std::optional<QString> text() const;
    const TextFunction* function() const { return std::get_if<TextFunction>(&value_); }
    const RichTextFunction* richFunction() const { return std::get_if<RichTextFunction>(&value_); }

private:
    std::variant<std::monostate, QString, TextFunction, RichTextFunction> value_;
};

// Kinds of keys in a tree's lookup table.
enum class TextKind : quint8 { text, listItem, mapEntry, linked, function, plural, rich };

// One key of a lookup table. Fixed texts, list items and map entries carry their text; linked texts and functions
// carry how to read them through the tree.
struct TranslationEntry {
    QStringView key;
    TextKind kind;
    QStringView text;
    QString (*readLinked)(const Translations&) = nullptr;
    QString (*callFunction)(const Translations&, const TextArgs&) = nullptr; // text functions and plural texts
    RichText (*callRich)(const Translations&, const LinkBuilders&) = nullptr;
};

// The lookup-by-key value of entry on tree; functions keep a reference to tree.
TextValue valueOf(const TranslationEntry& entry, const Translations& tree);

// The base of every node class: each node keeps the root, so linked and plural texts reach the whole tree.
class TranslationNode {
public:
    explicit TranslationNode(const Translations& root) : root_(root) {}
    virtual ~TranslationNode() = default;
    TranslationNode(const TranslationNode&) = delete;
    TranslationNode& operator=(const TranslationNode&) = delete;

    const Translations& root() const { return root_; }

private:
    const Translations& root_;
};
