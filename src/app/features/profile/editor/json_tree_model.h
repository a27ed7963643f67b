#pragma once

#include "features/profile/editor/json_paths.h"

#include <QAbstractListModel>
#include <QSet>

#include <vector>

// The tree of the configuration editor as a flat list of the rows on screen: the root, and below every expanded
// object or list its members or elements. Edits change the working value in place; a change that alters the
// structure below a row re-lists that row's subtree only (rows are inserted and removed, never reset), so open
// editors elsewhere and the scroll position stay.
class JsonTreeModel final : public QAbstractListModel {
    Q_OBJECT

public:
    using Json = json_editor::Json;
    using KeyPath = json_editor::KeyPath;

    enum class Kind { object, list, value };

    struct Row {
        KeyPath path;
        // Into the working value; stays valid until the parent's subtree is re-listed.
        Json* value = nullptr;
        int depth = 0;
        Kind kind = Kind::value;
        bool expanded = false;
        bool parentIsList = false;
    };

    explicit JsonTreeModel(QObject* parent = nullptr);

    // A new working value and expanded set; the list starts afresh.
    void reset(Json data, QSet<QString> expanded);
    const Json& document() const { return data_; }
    const QSet<QString>& expanded() const { return expanded_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    const Row& row(int index) const { return rows_[static_cast<std::size_t>(index)]; }
    // The row showing that path, or -1 when it is not listed.
    int rowOf(const KeyPath& path) const;

    // Row operations; each that changes the value emits edited().
    void toggle(int index);
    void setValue(int index, Json value);
    // The text of a value field as committed: read with valueFromText, unless it is still the text the row shows,
    // in which case the document stays as it was (a string "123" stays a string, null stays null).
    void commitText(int index, const QString& text);
    void renameKey(int index, const QString& key);
    // A node menu choice ("delete", "map", "list", "string", "num", "bool", a snippet "<group>___<name>" or a
    // template name).
    void applyMenu(int index, const QString& choice);

    void expandAll();
    void collapseAll();
    // Expands every row on the way to the path; true when a row opened.
    bool reveal(const KeyPath& path);

    void setMatchedKeys(QSet<QString> keys);
    bool isMatchedKey(const QString& key) const { return matchedKeys_.contains(key); }

    // Custom roles for views that do not use the row structure directly.
    enum Role { KeyTextRole = Qt::UserRole + 1, ValueTextRole, SummaryRole, PathTextRole };

Q_SIGNALS:
    // The working value changed by a row operation.
    void edited();
    // A member named "new_key_added" became visible: its key field should start editing.
    void keyEditRequested(int row);

private:
    static Kind kindOf(const Json& value);
    void listChildren(const Row& parent, std::vector<Row>& out) const;
    // Re-lists the rows below `index` after its value changed shape.
    void relist(int index);
    // The number of rows below `index` that belong to its subtree.
    int subtreeSize(int index) const;
    void requestKeyEdits(int first, int last);
    void rebuild();

    Json data_;
    QSet<QString> expanded_;
    QSet<QString> matchedKeys_;
    std::vector<Row> rows_;
};
