/*
 * Turns the entries of a translation lookup table into values a caller can use, and flattens
 * arguments and rich texts to plain strings. valueOf chooses by the reader an entry carries: a
 * linked text is read at once, a function is wrapped to run later against the same tree, and
 * anything else copies the entry's fixed text.
 */
#include "core/localization/translation_values.h"

#include <QLocale>

#include <algorithm>

#include <cmath>

QString TextArg::toText() const {
    return std::visit(
        [](const auto& value) -> QString {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return {};
            else if constexpr (std::is_same_v<T, qint64>)
                return QString::number(value);
            else if constexpr (std::is_same_v<T, double>)
                return QString::number(value, 'g', QLocale::FloatingPointShortest);
            else
                return value;
        },
        value_);
}

TextSpan buildLink(const LinkBuilder& builder, const QString& linkText) {
    // An empty std::function throws when called, so a missing builder is tested for first.
    return builder ? builder(linkText) : TextSpan::plain(linkText);
}

QString plainText(const RichText& text) {
    QString result;
    for (const TextSpan& span : text)
        result += span.text;
    return result;
}

bool TextMap::contains(QStringView key) const {
    return std::any_of(entries_.begin(), entries_.end(), [key](const Entry& entry) { return entry.first == key; });
}

QString TextMap::value(QStringView key, const QString& fallback) const {
    // Entries are scanned in definition order, so when a key occurs twice the first one wins.
    for (const Entry& entry : entries_) {
        if (entry.first == key)
            return entry.second;
    }
    return fallback;
}

QStringList TextMap::keys() const {
    QStringList result;
    result.reserve(entries_.size());
    for (const Entry& entry : entries_)
        result.append(entry.first);
    return result;
}

std::optional<QString> TextValue::text() const {
    if (const QString* text = std::get_if<QString>(&value_))
        return *text;
    return std::nullopt;
}

TextValue valueOf(const TranslationEntry& entry, const Translations& tree) {
    if (entry.readLinked)
        return entry.readLinked(tree);
    // The lambda copies the function pointer but refers to tree, so entry may go away before the
    // call while tree may not.
    if (const auto call = entry.callFunction)
        return TextFunction([&tree, call](const TextArgs& args) { return call(tree, args); });
    if (const auto call = entry.callRich)
        return RichTextFunction([&tree, call](const LinkBuilders& links) { return call(tree, links); });
    return entry.text.toString();
}
