/*
 * Shows one JSON working value as a flat, depth-first list of rows, each pointing at its node
 * inside that value. An operation takes a row index, changes the value or the set of expanded
 * paths, and then has relist() rebuild the rows below one container, or rebuild() the whole list.
 * Because rows hold raw pointers into data_, adding or erasing members must be followed by
 * re-listing that container before the rows below it are read. Expansion is kept by path text
 * instead of by row, so it outlives the rows themselves.
 */
#include "features/profile/editor/json_tree_model.h"

#include "features/profile/editor/editor_templates.h"
#include "features/profile/editor/json_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr const char* newKey = "new_key_added";

// The blank value for a menu choice. nullopt means the choice names no plain type, which tells
// applyMenu() to try it as a snippet or template.
std::optional<nlohmann::ordered_json> defaultValue(const QString& choice) {
    if (choice == u"string")
        return nlohmann::ordered_json("");
    if (choice == u"num")
        return nlohmann::ordered_json(0);
    if (choice == u"bool")
        return nlohmann::ordered_json(false);
    if (choice == u"map")
        return nlohmann::ordered_json::object();
    if (choice == u"list")
        return nlohmann::ordered_json::array();
    return std::nullopt;
}

} // namespace

JsonTreeModel::JsonTreeModel(QObject* parent)
    : QAbstractListModel(parent) {}

JsonTreeModel::Kind JsonTreeModel::kindOf(const Json& value) {
    if (value.is_object())
        return Kind::object;
    if (value.is_array())
        return Kind::list;
    return Kind::value;
}

// Replacing data_ leaves the old rows pointing into the previous value, so rebuild() has to follow
// at once.
void JsonTreeModel::reset(Json data, QSet<QString> expanded) {
    data_ = std::move(data);
    expanded_ = std::move(expanded);
    rebuild();
}

void JsonTreeModel::rebuild() {
    beginResetModel();
    rows_.clear();
    Row root;
    root.path = json_editor::rootPath();
    root.value = &data_;
    root.kind = kindOf(data_);
    root.expanded = expanded_.contains(json_editor::pathText(root.path));
    rows_.push_back(root);
    // listChildren appends to rows_, so it reads the root from a copy.
    listChildren(Row(root), rows_);
    endResetModel();
    requestKeyEdits(0, static_cast<int>(rows_.size()) - 1);
}

// Appends the descendants in pre-order, entering expanded containers only. For {"a":{"b":1},"c":2}
// with the root and a expanded, the root's call yields a (depth 1), b (depth 2), c (depth 1).
// subtreeSize() and parentRow() depend on this order.
void JsonTreeModel::listChildren(const Row& parent, std::vector<Row>& out) const {
    if (parent.kind == Kind::value || !parent.expanded)
        return;
    const auto add = [&](json_editor::PathElement key, Json& child) {
        Row row;
        row.path = parent.path;
        row.path.push_back(std::move(key));
        row.value = &child;
        row.depth = parent.depth + 1;
        row.kind = kindOf(child);
        row.parentIsList = parent.kind == Kind::list;
        // A path may stay in expanded_ after its node became a scalar, so the kind is tested as
        // well.
        row.expanded = row.kind != Kind::value && expanded_.contains(json_editor::pathText(row.path));
        out.push_back(std::move(row));
        // The vector may have grown: pass the stored row on by value.
        if (out.back().kind != Kind::value && out.back().expanded) {
            const Row copy = out.back();
            listChildren(copy, out);
        }
    };
    Json& value = *parent.value;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            add(it.key(), it.value());
    } else {
        for (std::size_t i = 0; i < value.size(); ++i)
            add(i, value[i]);
    }
}

// In pre-order a subtree is the unbroken run of deeper rows after its top. With depths 1, 2, 3, 2,
// 1 and index 0 the scan stops at the last row and returns 3.
int JsonTreeModel::subtreeSize(int index) const {
    const int depth = rows_[static_cast<std::size_t>(index)].depth;
    int end = index + 1;
    while (end < static_cast<int>(rows_.size()) && rows_[static_cast<std::size_t>(end)].depth > depth)
        ++end;
    return end - index - 1;
}

// The old rows are counted by depth alone, since their value pointers may already be stale here.
// The pointer of the row at index itself must still be valid.
void JsonTreeModel::relist(int index) {
    if (const int below = subtreeSize(index); below > 0) {
        beginRemoveRows({}, index + 1, index + below);
        rows_.erase(rows_.begin() + index + 1, rows_.begin() + index + 1 + below);
        endRemoveRows();
    }
    // Kind and expansion are read again before listing, because an edit can turn a scalar into a
    // container or back and listChildren() decides by both.
    Row& row = rows_[static_cast<std::size_t>(index)];
    row.kind = kindOf(*row.value);
    row.expanded = row.kind != Kind::value && expanded_.contains(json_editor::pathText(row.path));
    // Collected apart from rows_ because beginInsertRows() needs the count before the list
    // changes.
    std::vector<Row> children;
    listChildren(row, children);
    if (!children.empty()) {
        beginInsertRows({}, index + 1, index + static_cast<int>(children.size()));
        rows_.insert(rows_.begin() + index + 1, std::make_move_iterator(children.begin()),
                     std::make_move_iterator(children.end()));
        endInsertRows();
    }
    // The row itself is announced even when nothing was inserted, as its summary or expansion may
    // differ.
    const QModelIndex changed = this->index(index);
    Q_EMIT dataChanged(changed, changed);
    if (!children.empty())
        requestKeyEdits(index + 1, index + static_cast<int>(children.size()));
}

// Stops at the first match, so one listing asks for one key editor at most. List elements carry an
// index instead of a string and are passed over.
void JsonTreeModel::requestKeyEdits(int first, int last) {
    for (int i = first; i <= last; ++i) {
        const auto* key = std::get_if<std::string>(&rows_[static_cast<std::size_t>(i)].path.back());
        if (key && *key == newKey) {
            Q_EMIT keyEditRequested(i);
            return;
        }
    }
}

int JsonTreeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant JsonTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& r = row(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case KeyTextRole:
        return json_editor::elementText(r.path.back());
    case ValueTextRole:
        return r.kind == Kind::value ? json_editor::displayText(*r.value) : QVariant();
    case SummaryRole:
        // A list of three elements reads "[3]".
        if (r.kind == Kind::list)
            return QString(u"["_s + QString::number(r.value->size()) + u"]"_s);
        return json_editor::childSummary(*r.value, r.expanded);
    case PathTextRole:
        return json_editor::pathText(r.path);
    default:
        return {};
    }
}

Qt::ItemFlags JsonTreeModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
}

int JsonTreeModel::rowOf(const KeyPath& path) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].path == path)
            return static_cast<int>(i);
    return -1;
}

// Only this row's path enters or leaves the set, and relist() takes the new state from there.
// Expanded containers further down keep their entries, so they reappear open when this row is
// opened again.
void JsonTreeModel::toggle(int index) {
    Row& r = rows_[static_cast<std::size_t>(index)];
    if (r.kind == Kind::value)
        return;
    const QString text = json_editor::pathText(r.path);
    if (r.expanded)
        expanded_.remove(text);
    else
        expanded_.insert(text);
    relist(index);
}

void JsonTreeModel::setValue(int index, Json value) {
    Row& r = rows_[static_cast<std::size_t>(index)];
    *r.value = std::move(value);
    // A scalar replaced by a scalar needs just a repaint, while a change of kind can add or drop
    // rows below. relist() may move the rows, so r must not be used after it.
    if (kindOf(*r.value) != r.kind)
        relist(index);
    else
        Q_EMIT dataChanged(this->index(index), this->index(index));
    Q_EMIT edited();
}

void JsonTreeModel::commitText(int index, const QString& text) {
    if (text == json_editor::displayText(*rows_[static_cast<std::size_t>(index)].value))
        return;
    setValue(index, json_editor::valueFromText(text));
}

namespace {
// The parent is the nearest earlier row one level up. With depths 0, 1, 2, 2 and index 3, row 2 is
// skipped and 1 is returned; the root finds nothing and gives -1.
int parentRow(const std::vector<JsonTreeModel::Row>& rows, int index) {
    const int depth = rows[static_cast<std::size_t>(index)].depth;
    for (int i = index - 1; i >= 0; --i)
        if (rows[static_cast<std::size_t>(i)].depth == depth - 1)
            return i;
    return -1;
}
} // namespace

void JsonTreeModel::renameKey(int index, const QString& key) {
    const Row& r = rows_[static_cast<std::size_t>(index)];
    const int parent = parentRow(rows_, index);
    const auto* old = std::get_if<std::string>(&r.path.back());
    if (parent < 0 || r.parentIsList || !old) {
        // The root's key and list indices cannot change; show the key as it was.
        Q_EMIT dataChanged(this->index(index), this->index(index));
        return;
    }
    Json& object = *rows_[static_cast<std::size_t>(parent)].value;
    const std::string oldKey = *old;
    // The value is taken out before its member is erased. ordered_json stores members in sequence,
    // so erasing shifts the later ones and a key not yet present is appended at the end. That
    // makes the sibling rows' pointers stale, which is why the parent is re-listed and not just
    // this row.
    Json moved = std::move(object[oldKey]);
    object.erase(oldKey);
    object[key.toStdString()] = std::move(moved);
    relist(parent);
    Q_EMIT edited();
}

// Choices are tried in a fixed order: delete, plain types, snippets, then templates. A choice that
// fits none of them, or not this kind of row, returns without edited().
void JsonTreeModel::applyMenu(int index, const QString& choice) {
    Row& r = rows_[static_cast<std::size_t>(index)];
    if (choice == u"delete") {
        const int parent = parentRow(rows_, index);
        if (parent < 0)
            return;
        Json& container = *rows_[static_cast<std::size_t>(parent)].value;
        // The last path element tells how to erase: a string is an object key, otherwise it is a
        // list position. Later elements then move down by one, so the whole parent is listed anew.
        if (const auto* key = std::get_if<std::string>(&r.path.back()))
            container.erase(*key);
        else
            container.erase(std::get<std::size_t>(r.path.back()));
        relist(parent);
        Q_EMIT edited();
        return;
    }
    Json& target = *r.value;
    if (r.kind == Kind::value)
        return;
    if (const auto value = defaultValue(choice)) {
        if (target.is_object())
            target[newKey] = *value;
        else
            target.push_back(*value);
    } else if (const qsizetype split = choice.indexOf(u"___"_s); split >= 0) {
        // Cuts at the first separator, whose length is 3: "a.b___c" gives group "a.b" and name
        // "c".
        const auto snippet = editor_templates::snippet(choice.left(split), choice.mid(split + 3));
        if (!snippet || !target.is_object())
            return;
        // Merges the snippet member by member; a member that already exists under the same key
        // gets the snippet's value.
        for (auto it = snippet->begin(); it != snippet->end(); ++it)
            target[it.key()] = it.value();
    } else if (const auto outbound = editor_templates::outboundTemplate(choice); outbound && target.is_array()) {
        target.push_back(*outbound);
    } else {
        return;
    }
    // In a collapsed container this inserts no rows and asks for no key edit, but still refreshes
    // the row's summary.
    relist(index);
    Q_EMIT edited();
}

void JsonTreeModel::expandAll() {
    json_editor::expandAll(data_, expanded_);
    rebuild();
}

void JsonTreeModel::collapseAll() {
    expanded_.clear();
    rebuild();
}

// A path of one element is the root, which has no parents to open. The target's own element is cut
// off, so the target is not expanded. False also covers the case where all parents were open
// already, and the list is then left alone.
bool JsonTreeModel::reveal(const KeyPath& path) {
    if (path.size() < 2)
        return false;
    if (!json_editor::expandParents(KeyPath(path.begin(), path.end() - 1), expanded_))
        return false;
    rebuild();
    return true;
}

void JsonTreeModel::setMatchedKeys(QSet<QString> keys) {
    matchedKeys_ = std::move(keys);
    // The whole range is repainted since any key may have gained or lost its match. Before the
    // first reset there are no rows and thus no valid index to report.
    if (!rows_.empty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}
