#pragma once

#include <nlohmann/json.hpp>

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

// Positions inside the configuration editor's working value. A key path runs from the root row ("config") to a
// row: member keys and list indices. Its path text ("[config, outbounds, 0, tls]") names the row among the
// expanded ones and the search matches; its dotted path ("config.outbounds.tls") skips indices, so it is the same
// for every outbound and picks menus and value choices.
namespace json_editor {

using Json = nlohmann::ordered_json;
using PathElement = std::variant<std::string, std::size_t>;
using KeyPath = std::vector<PathElement>;

inline constexpr const char* rootKey = "config";

KeyPath rootPath();
QString elementText(const PathElement& element);
QString pathText(const KeyPath& path);
QString dottedPath(const KeyPath& path);

// The path texts expanded at start: the root, and for each entry (one key, or a list of keys naming a nested
// path) every prefix below the root.
QSet<QString> initialExpanded(const std::vector<QStringList>& keys);

// Marks the root and the objects and lists inside the value expanded, level by level, as long as the rows they
// list stay within maxRows and the path texts of those rows within maxPathCharacters: a huge document opens its
// upper levels instead of a row for every value in it, and a deep chain of long keys (whose every row names the
// whole chain above it) opens as far as its paths stay small. Only objects and lists are entered.
inline constexpr std::size_t maxExpandedRows = 20000;
inline constexpr std::size_t maxPathCharacters = 4 * 1024 * 1024;
void expandAll(const Json& data, QSet<QString>& expanded, std::size_t maxRows = maxExpandedRows,
               std::size_t maxPathChars = maxPathCharacters);

// Marks the path and every shorter prefix expanded; true when anything was not marked before.
bool expandParents(const KeyPath& path, QSet<QString>& expanded);

// The row number of the target counted in display order (the root is 1), entering expanded containers only;
// 0 when the target is not visible.
int getOffset(const Json& data, const QSet<QString>& expanded, const KeyPath& target);

// What a search found: the key names to highlight and the matching members' paths in the order found.
struct SearchResult {
    QSet<QString> keys;
    std::vector<KeyPath> paths;
};
// Walks every member depth first: a member matches when its key or its string value contains the lower-case
// text. Elements of lists are entered but never matched themselves.
SearchResult findMatchingKeys(const Json& data, const QString& lowerText);

} // namespace json_editor
