#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// The constant tables behind the configuration editor's menus and drop-down lists. Each keeps the order in which
// the menus show it; callers get deep copies, so the tables never change.
namespace editor_templates {

using Json = nlohmann::ordered_json;

// Ready-made outbounds offered on the outbounds and endpoints lists, in menu order.
const std::vector<std::pair<QString, Json>>& outboundTemplates();
// A copy of the template of that name, or none.
std::optional<Json> outboundTemplate(const QString& name);

// A group of snippets merged into the object at one dotted key path.
struct SnippetGroup {
    QString path;
    std::vector<std::pair<QString, Json>> snippets;
};
const std::vector<SnippetGroup>& snippetGroups();
// A copy of the snippet, or none when the group or the name is unknown.
std::optional<Json> snippet(const QString& groupPath, const QString& name);

// The fixed choices of the value at a dotted key path, or none.
std::optional<QStringList> valueChoices(const QString& dottedPath);

} // namespace editor_templates
