/*
 * Builds, compares and counts positions in the JSON tree. Path texts serve as the keys of the
 * expanded set, while full key paths identify a single target or match. The recursive walks share
 * one path vector that they extend before descending and shorten afterwards, so it names the
 * current row throughout. Row counting enters expanded containers only, whereas the search enters
 * collapsed ones too.
 */
#include "features/profile/editor/json_paths.h"

#include <deque>

using namespace Qt::StringLiterals;

namespace json_editor {

namespace {

QString keyText(const std::string& key) { return QString::fromStdString(key); }

// Counts rows up to the target; true once it was reached.
bool countTo(const Json& value, KeyPath& path, const QSet<QString>& expanded, const KeyPath& target, int& n) {
    // A collapsed container adds no rows. With {"a":{"b":1},"c":2} and the root expanded, c is row
    // 3, or row 4 once a is expanded as well.
    if (!expanded.contains(pathText(path)))
        return false;
    const auto visit = [&](const PathElement& key, const Json& child) {
        ++n;
        path.push_back(key);
        const bool found = path == target ||
                           ((child.is_object() || child.is_array()) && countTo(child, path, expanded, target, n));
        // Popped even when the target was found, so the caller gets its path back unchanged.
        path.pop_back();
        return found;
    };
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            if (visit(it.key(), it.value()))
                return true;
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            if (visit(i, value[i]))
                return true;
    }
    return false;
}

// Appends matches to the result, a parent ahead of its descendants. The text must already be lower
// case, since only the document's side is lowered here; an empty text would match every member.
void search(const Json& value, KeyPath& path, const QString& text, SearchResult& result) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const QString key = keyText(it.key());
            const Json& child = it.value();
            const bool matched = key.toLower().contains(text) ||
                                 (child.is_string() &&
                                  QString::fromStdString(child.get_ref<const std::string&>()).toLower().contains(text));
            path.push_back(it.key());
            if (matched) {
                // Highlighting goes by key name alone, while the path recorded next identifies
                // this one member.
                result.keys.insert(key);
                result.paths.push_back(path);
            }
            if (child.is_object() || child.is_array())
                search(child, path, text, result);
            path.pop_back();
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (!value[i].is_object() && !value[i].is_array())
                continue;
            path.push_back(i);
            search(value[i], path, text, result);
            path.pop_back();
        }
    }
}

} // namespace

KeyPath rootPath() { return KeyPath{std::string(rootKey)}; }

QString elementText(const PathElement& element) {
    if (const auto* key = std::get_if<std::string>(&element))
        return keyText(*key);
    return QString::number(std::get<std::size_t>(element));
}

QString pathText(const KeyPath& path) {
    QString text = u"["_s;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0)
            text += u", "_s;
        text += elementText(path[i]);
    }
    return text + u']';
}

QString dottedPath(const KeyPath& path) {
    QStringList keys;
    for (const PathElement& element : path)
        if (const auto* key = std::get_if<std::string>(&element))
            keys << keyText(*key);
    return keys.join(u'.');
}

QSet<QString> initialExpanded(const std::vector<QStringList>& keys) {
    QSet<QString> expanded{pathText(rootPath())};
    for (const QStringList& entry : keys) {
        KeyPath path = rootPath();
        for (const QString& key : entry) {
            // Keys are stored as strings, yet "0" can still open a list element, because pathText
            // writes the string "0" and the index 0 alike.
            path.push_back(key.toStdString());
            expanded.insert(pathText(path));
        }
    }
    return expanded;
}

void expandAll(const Json& data, QSet<QString>& expanded, std::size_t maxRows, std::size_t maxPathChars) {
    // Level by level, so that a huge document opens its upper levels and stops where the rows would pass a cap.
    // Each container is charged for the rows it lists: one each, and a path text each of its own path's length
    // plus the child's key (every listed row carries its path and is looked up by its path text).
    struct Waiting {
        // Points into data, which must stay unchanged during the walk.
        const Json* value;
        KeyPath path;
        std::size_t pathLength;
    };
    std::deque<Waiting> waiting;
    waiting.push_back({&data, rootPath(), static_cast<std::size_t>(pathText(rootPath()).size())});
    // The root row is counted from the start.
    std::size_t rows = 1;
    std::size_t characters = 0;
    while (!waiting.empty()) {
        Waiting next = std::move(waiting.front());
        waiting.pop_front();
        const Json& value = *next.value;
        if (!value.is_object() && !value.is_array())
            continue;
        // The 2 stands for the ", " before the child's key. For {"dns":{},"log":{}} at the root,
        // "[config]" has 8 characters, so the charge is 2 * (8 + 2) + 3 + 3 = 26.
        std::size_t listed = value.size() * (next.pathLength + 2);
        // Key sizes are UTF-8 bytes, never fewer than the characters of the path text, and a
        // 64-bit index has at most 20 digits, so the charge does not fall short.
        if (value.is_object())
            for (auto it = value.begin(); it != value.end(); ++it)
                listed += it.key().size();
        else
            listed += value.size() * 20;
        // Checked before anything is marked, so a container opens with all its rows or not at all.
        // The first one over a cap ends the whole walk, even if smaller ones are still waiting.
        if (rows + value.size() > maxRows || characters + listed > maxPathChars)
            return;
        rows += value.size();
        characters += listed;
        expanded.insert(pathText(next.path));
        const auto visit = [&](const PathElement& key, const Json& child) {
            if (!child.is_object() && !child.is_array())
                return;
            KeyPath childPath = next.path;
            childPath.push_back(key);
            const std::size_t length = next.pathLength + 2 + static_cast<std::size_t>(elementText(key).size());
            waiting.push_back({&child, std::move(childPath), length});
        };
        if (value.is_object()) {
            for (auto it = value.begin(); it != value.end(); ++it)
                visit(it.key(), it.value());
        } else {
            for (std::size_t i = 0; i < value.size(); ++i)
                visit(i, value[i]);
        }
    }
}

// Starts with the full path and drops one element at a time, down to the root. An empty path marks
// nothing and returns false.
bool expandParents(const KeyPath& path, QSet<QString>& expanded) {
    bool changed = false;
    for (std::size_t length = path.size(); length >= 1; --length) {
        const QString text = pathText(KeyPath(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(length)));
        if (!expanded.contains(text)) {
            expanded.insert(text);
            changed = true;
        }
    }
    return changed;
}

int getOffset(const Json& data, const QSet<QString>& expanded, const KeyPath& target) {
    KeyPath path = rootPath();
    // countTo compares children only, so the root has to be answered here.
    if (target == path)
        return 1;
    int n = 1;
    // After a miss n holds the number of visible rows, not a position, hence the 0.
    return countTo(data, path, expanded, target, n) ? n : 0;
}

SearchResult findMatchingKeys(const Json& data, const QString& lowerText) {
    SearchResult result;
    KeyPath path = rootPath();
    search(data, path, lowerText, result);
    return result;
}

} // namespace json_editor
