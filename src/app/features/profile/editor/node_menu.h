#pragma once

#include "features/profile/editor/json_tree_model.h"

#include <QString>

#include <vector>

// The entries of a row's node menu, built when it opens, for the row's dotted key path and kind.
struct NodeMenuEntry {
    enum class Kind { header, item, divider };
    Kind kind = Kind::item;
    QString text;
    // What applyMenu receives.
    QString value;
    // Templates show their name in a monospaced face; templates and snippets carry an object icon.
    bool monospace = false;
    bool objectIcon = false;

    bool operator==(const NodeMenuEntry&) const = default;
};

std::vector<NodeMenuEntry> nodeMenu(const QString& dottedPath, JsonTreeModel::Kind kind);
