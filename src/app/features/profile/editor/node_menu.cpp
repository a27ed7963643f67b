/*
 * Builds a row's menu from its path and kind as a flat sequence of headers, items and dividers. An
 * item's value is the string that JsonTreeModel::applyMenu() compares or splits, so both sides
 * must change together. The root gets no items, and a scalar gets Delete alone.
 */
#include "features/profile/editor/node_menu.h"

#include "features/profile/editor/editor_templates.h"

using namespace Qt::StringLiterals;

std::vector<NodeMenuEntry> nodeMenu(const QString& path, JsonTreeModel::Kind kind) {
    using Kind = JsonTreeModel::Kind;
    using Entry = NodeMenuEntry;
    std::vector<Entry> menu;
    const bool root = path == u"config";
    // These two lists offer complete templates in place of blank values, and Delete is withheld
    // from them.
    const bool proxyList =
        kind == Kind::list && (path == u"config.outbounds" || path == u"config.endpoints");
    const auto divider = [&menu] { menu.push_back({Entry::Kind::divider, {}, {}}); };
    if (!root && kind == Kind::object)
        menu.push_back({Entry::Kind::header, u"Insert"_s, {}});
    if (!root && kind == Kind::list)
        menu.push_back({Entry::Kind::header, u"Append"_s, {}});
    if (!root && kind != Kind::value) {
        if (proxyList) {
            for (const auto& [name, value] : editor_templates::outboundTemplates())
                menu.push_back({Entry::Kind::item, name, name, true, true});
            divider();
        }
        if (kind == Kind::object) {
            for (const auto& group : editor_templates::snippetGroups()) {
                // A group's items appear only on the object at exactly the group's path. That path
                // also becomes the first half of the value, which applyMenu() uses to find the
                // snippet again.
                if (group.path == path)
                    for (const auto& [name, value] : group.snippets)
                        menu.push_back({Entry::Kind::item, name, group.path + u"___"_s + name, false, true});
                divider();
            }
        }
        if (!proxyList) {
            menu.push_back({Entry::Kind::item, u"String"_s, u"string"_s});
            menu.push_back({Entry::Kind::item, u"Number"_s, u"num"_s});
            menu.push_back({Entry::Kind::item, u"Boolean"_s, u"bool"_s});
            menu.push_back({Entry::Kind::item, u"object"_s, u"map"_s});
            menu.push_back({Entry::Kind::item, u"List"_s, u"list"_s});
        }
    }
    divider();
    if (!root && !proxyList)
        menu.push_back({Entry::Kind::item, u"Delete"_s, u"delete"_s});
    return menu;
}
