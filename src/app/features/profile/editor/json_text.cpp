/*
 * Converts between JSON values and the text the editor shows. Printing recurses through containers
 * and leaves scalars to the library's compact dump, which also does the quoting and escaping.
 * Typed text goes the other way, either as a whole document under size and depth limits or as a
 * single value whose type is inferred from its form. Collapsed rows get a short summary built from
 * the same display text.
 */
#include "features/profile/editor/json_text.h"

#include "core/utils/json_reading.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace json_editor {

namespace {

// Deep enough for any configuration a person writes; the rows and the printer recurse per level.
constexpr int maxDepth = 256;
constexpr qsizetype maxBytes = 64 * 1024 * 1024;

// Invalid UTF-8 is written as replacement characters; the library's default handler would throw
// instead.
std::string scalarText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void print(const Json& value, int depth, bool isLast, std::string& out) {
    const auto [indent, inner] = indentOf(depth);
    if (value.is_object()) {
        out += indent;
        out += "{\n";
        std::size_t i = 0;
        for (auto it = value.begin(); it != value.end(); ++it, ++i) {
            out += inner;
            // Wrapping the key in a Json value gives it quotes and escapes like any other string.
            out += scalarText(Json(it.key()));
            out += ": ";
            print(it.value(), depth + 1, i + 1 == value.size(), out);
            out += '\n';
        }
        out += indent;
        out += '}';
    } else if (value.is_array()) {
        out += indent;
        out += "[\n";
        for (std::size_t i = 0; i < value.size(); ++i) {
            const Json& element = value[i];
            // Nested containers write their own indent at depth + 1, so only scalars need one
            // here.
            if (!element.is_object() && !element.is_array())
                out += inner;
            print(element, depth + 1, i + 1 == value.size(), out);
            out += '\n';
        }
        out += indent;
        out += ']';
    } else {
        out += scalarText(value);
    }
    if (!isLast)
        out += ',';
}

// The display text of a value as a map or list shows itself: {key: value, ...}, [a, b]; stops once `budget`
// characters are there.
void appendDisplay(const Json& value, QString& out, qsizetype budget) {
    // The budget limits the whole of out, not this value's share. It is a soft limit: one long
    // scalar or the closing brackets can exceed it, so the caller cuts the result.
    if (out.size() >= budget)
        return;
    if (value.is_object()) {
        out += u'{';
        bool first = true;
        for (auto it = value.begin(); it != value.end() && out.size() < budget; ++it) {
            if (!first)
                out += u", "_s;
            first = false;
            out += QString::fromStdString(it.key()) + u": "_s;
            appendDisplay(it.value(), out, budget);
        }
        out += u'}';
    } else if (value.is_array()) {
        out += u'[';
        for (std::size_t i = 0; i < value.size() && out.size() < budget; ++i) {
            if (i > 0)
                out += u", "_s;
            appendDisplay(value[i], out, budget);
        }
        out += u']';
    } else {
        out += displayText(value);
    }
}

} // namespace

// Two blanks per level: depth 2 gives 4 for the brackets and 6 for the members. The depth must not
// be negative, as it is cast to an unsigned size.
std::pair<std::string, std::string> indentOf(int depth) {
    std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    std::string inner = indent + "  ";
    return {std::move(indent), std::move(inner)};
}

std::string printJson(const Json& value, int depth, bool isLast) {
    std::string out;
    print(value, depth, isLast, out);
    return out;
}

QString printed(const Json& value) { return QString::fromStdString(printJson(value)); }

QString displayText(const Json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string&>());
    return QString::fromStdString(scalarText(value));
}

// Tries integer, hex and real forms in that order and otherwise keeps the trimmed text as a
// string: "42" gives 42, "-0x10" gives -16, "1.5e3" gives 1500.0. Words such as true and null stay
// strings.
Json valueFromText(const QString& raw) {
    static const QRegularExpression decimal(u"^[+-]?[0-9]+$"_s);
    static const QRegularExpression hex(u"^([+-]?)0[xX]([0-9a-fA-F]+)$"_s);
    static const QRegularExpression real(u"^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"_s);
    const QString text = raw.trimmed();
    bool ok = false;
    if (decimal.match(text).hasMatch()) {
        const qlonglong number = text.toLongLong(&ok);
        // Digits too large for 64 bits fall through to the real pattern, so 9223372036854775808
        // becomes a double.
        if (ok)
            return static_cast<std::int64_t>(number);
    }
    if (const auto match = hex.match(text); match.hasMatch()) {
        const qulonglong magnitude = match.captured(2).toULongLong(&ok, 16);
        const bool negative = match.captured(1) == u"-"_s;
        // The bound keeps both the cast and the negation within the signed range; a larger hex
        // number stays text.
        if (ok && magnitude <= static_cast<qulonglong>(std::numeric_limits<qlonglong>::max()))
            return static_cast<std::int64_t>(negative ? -static_cast<qlonglong>(magnitude)
                                                      : static_cast<qlonglong>(magnitude));
        return text.toStdString();
    }
    if (real.match(text).hasMatch()) {
        const double number = text.toDouble(&ok);
        // An overflowing number such as 1e999 stays text, since JSON has no infinity.
        if (ok && std::isfinite(number))
            return number;
    }
    return text.toStdString();
}

// Gives {type [tag]}, for example {direct [out]}. Without a tag, the start of the object's display
// text takes its place: {"type":"dns"} becomes {dns [{type: dns}...]}.
QString childSummary(const Json& object, bool expanded) {
    if (expanded || !object.is_object())
        return {};
    QString summary = u"{"_s;
    if (const auto type = object.find("type"); type != object.end() && !type->is_null())
        summary += displayText(*type);
    const auto tag = object.find("tag");
    if (tag != object.end() && !tag->is_null()) {
        summary += u" ["_s + displayText(*tag) + u"]"_s;
    } else {
        QString text;
        appendDisplay(object, text, 20);
        summary += u" ["_s + text.left(20) + u"...]"_s;
    }
    return summary + u'}';
}

// The printer and the path walks recurse once per level without a depth check of their own, so
// they rely on the limit passed here. The byte limit applies to the UTF-8 form, not to the
// QString's length.
std::expected<Json, QString> parseBounded(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return readJsonDocument(bytes, JsonReadLimits{.maxDepth = maxDepth, .maxBytes = maxBytes});
}

} // namespace json_editor
