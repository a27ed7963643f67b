// The configuration editor without widgets: the printer, paths, search, row offsets, value coercion, the rows'
// operations and menus, the tables, and the debounced reports of both views.

#include "fake_clock.h"
#include "features/profile/editor/editor_templates.h"
#include "features/profile/editor/json_editor_controller.h"
#include "features/profile/editor/json_paths.h"
#include "features/profile/editor/json_text.h"
#include "features/profile/editor/json_tree_model.h"
#include "features/profile/editor/node_menu.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using json_editor::Json;
using json_editor::KeyPath;

namespace {

Json parse(const char* text) { return Json::parse(text); }

// Keys are given as std::string and list positions as std::size_t, which keeps an index apart from
// a key made of digits.
KeyPath path(std::initializer_list<json_editor::PathElement> elements) { return KeyPath(elements); }

// Row counts and offsets below depend on this shape: the first outbound has five members, the last
// being tls with two of its own, the second outbound has three, and endpoints is empty.
const char* sample = R"({"outbounds":[{"type":"vless","tag":"proxy-a","server":"1.2.3.4","server_port":443,
    "tls":{"enabled":true,"server_name":"a.example"}},{"type":"trojan","tag":"tls-b","password":"x"}],
    "endpoints":[]})";

} // namespace

TEST(JsonEditorPrinter, PrintsNestedValuesWithTheEditorsSpacing) {
    const Json value = parse(R"({"a":1,"b":[1,{"c":"d"},[]],"e":{},"f":2.0,"g":null,"h":true})");
    EXPECT_EQ(json_editor::printJson(value), "{\n"
                                             "  \"a\": 1,\n"
                                             "  \"b\":   [\n"
                                             "    1,\n"
                                             "    {\n"
                                             "      \"c\": \"d\"\n"
                                             "    },\n"
                                             "    [\n"
                                             "    ]\n"
                                             "  ],\n"
                                             "  \"e\":   {\n"
                                             "  },\n"
                                             "  \"f\": 2.0,\n"
                                             "  \"g\": null,\n"
                                             "  \"h\": true\n"
                                             "}");
}

TEST(JsonEditorPrinter, EscapesStringsAndReadsBackTheSameValue) {
    const Json value = {{"quote\"key", "back\\slash \"q\" \n tab\t \x01 ü"}, {"n", -0.5}, {"big", 1e21}};
    const std::string text = json_editor::printJson(value);
    EXPECT_NE(text.find(R"("quote\"key": "back\\slash \"q\" \n tab\t \u0001 ü")"), std::string::npos) << text;
    EXPECT_EQ(Json::parse(text), value);
    // Two spaces per level: a container at level 2 closes behind four spaces, and its members
    // stand behind six.
    const auto [indent, inner] = json_editor::indentOf(2);
    EXPECT_EQ(indent, "    ");
    EXPECT_EQ(inner, "      ");
}

TEST(JsonEditorPaths, NamesRowsByPathTextAndDottedPath) {
    const KeyPath p = path({std::string("config"), std::string("outbounds"), std::size_t(0), std::string("tls")});
    EXPECT_EQ(json_editor::pathText(p), u"[config, outbounds, 0, tls]"_s);
    // The dotted path drops list positions, so all elements of a list share one. Menus and value
    // choices are looked up by it; pathText keeps the index and tells rows apart.
    EXPECT_EQ(json_editor::dottedPath(p), u"config.outbounds.tls"_s);
    // The paths are given without the root. Every container on the way is opened too: a, b yields
    // the root, a, and b within a.
    const auto expanded = json_editor::initialExpanded({{u"outbounds"_s}, {u"a"_s, u"b"_s}});
    EXPECT_EQ(expanded, (QSet<QString>{u"[config]"_s, u"[config, outbounds]"_s, u"[config, a]"_s,
                                       u"[config, a, b]"_s}));
}

TEST(JsonEditorSearch, CountsKeyAndStringMatchesAndSkipsOtherValues) {
    const Json data = parse(R"({"outbounds":[{"type":"vless","tls":{"enabled":true},"tls_fragment":{"size":"1"}},
        {"type":"trojan","tag":"my-TLS-proxy","port":443}],"list":["tls", 5]})");
    // Hits are the keys tls and tls_fragment and the text "my-TLS-proxy", whose case is ignored.
    // The bare "tls" inside the list does not count, and neither does a number, as the search for
    // 443 shows. Paths come in document order, so the tag is the third.
    const auto found = json_editor::findMatchingKeys(data, u"tls"_s);
    EXPECT_EQ(found.paths.size(), 3U);
    EXPECT_EQ(found.keys, (QSet<QString>{u"tls"_s, u"tls_fragment"_s, u"tag"_s}));
    EXPECT_EQ(json_editor::pathText(found.paths[2]), u"[config, outbounds, 1, tag]"_s);
    EXPECT_TRUE(json_editor::findMatchingKeys(data, u"443"_s).paths.empty());
}

TEST(JsonEditorSearch, GetOffsetCountsVisibleRowsInDisplayOrder) {
    const Json data = parse(sample);
    QSet<QString> expanded = json_editor::initialExpanded({{u"outbounds"_s}});
    const KeyPath second = path({std::string("config"), std::string("outbounds"), std::size_t(1)});
    // config, outbounds, 0, 1
    EXPECT_EQ(json_editor::getOffset(data, expanded, second), 4);
    // Counting starts at 1 for the root, which leaves 0 to mean that a row is not visible.
    EXPECT_EQ(json_editor::getOffset(data, expanded, json_editor::rootPath()), 1);
    const KeyPath sni = path({std::string("config"), std::string("outbounds"), std::size_t(0), std::string("tls"),
                              std::string("server_name")});
    EXPECT_EQ(json_editor::getOffset(data, expanded, sni), 0);
    // Takes the path without its last element, since the row itself needn't be open to be seen.
    // The result tells whether anything was opened, so the same call further down returns false.
    EXPECT_TRUE(json_editor::expandParents(KeyPath(sni.begin(), sni.end() - 1), expanded));
    // config, outbounds, 0, type, tag, server, server_port, tls, enabled, server_name
    EXPECT_EQ(json_editor::getOffset(data, expanded, sni), 10);
    EXPECT_FALSE(json_editor::expandParents(KeyPath(sni.begin(), sni.end() - 1), expanded));
}

TEST(JsonEditorValues, CommittedTextBecomesANumberOnlyWhenItReadsAsOne) {
    // Spaces around a number are ignored, and a sign or a hexadecimal prefix is accepted. Text
    // that is no finite number stays text: 1e999 overflows a double, and NaN and null are plain
    // words here. Twenty nines do not fit a 64-bit integer and become the real number 1e20.
    const std::vector<std::pair<QString, Json>> cases{
        {u"5"_s, 5},           {u" -12 "_s, -12},         {u"+7"_s, 7},        {u"0x1F"_s, 31},
        {u"1.5"_s, 1.5},       {u"2e3"_s, 2000.0},        {u"5."_s, 5.0},      {u".5"_s, 0.5},
        {u"NaN"_s, "NaN"},     {u"Infinity"_s, "Infinity"}, {u"1e999"_s, "1e999"}, {u"null"_s, "null"},
        {u"12abc"_s, "12abc"}, {u""_s, ""},               {u"0xZZ"_s, "0xZZ"},
        {u"99999999999999999999"_s, 1e20}};
    for (const auto& [text, expected] : cases) {
        const Json value = json_editor::valueFromText(text);
        EXPECT_EQ(value, expected) << text.toStdString();
        // The JSON library treats 5 and 5.0 as equal, so the type needs a check of its own.
        EXPECT_EQ(value.type(), expected.type()) << text.toStdString();
    }
}

TEST(JsonEditorValues, SummaryShowsTypeAndTagOrTheStartOfTheObject) {
    EXPECT_EQ(json_editor::childSummary(parse(R"({"type":"vless","tag":"proxy-a"})"), false), u"{vless [proxy-a]}"_s);
    // With neither type nor tag, the summary shows the first 20 characters of the object, here up
    // to "serv", followed by dots.
    EXPECT_EQ(json_editor::childSummary(parse(R"({"enabled":true,"server_name":"long.example"})"), false),
              u"{ [{enabled: true, serv...]}"_s);
    // With true as the second argument the summary is empty, whatever the object holds.
    EXPECT_EQ(json_editor::childSummary(parse(R"({"type":"vless"})"), true), QString());
}

TEST(JsonEditorValues, BoundedReaderRefusesDeepNestingAndKeepsIntegerVersusReal) {
    // 300 nested lists are refused and 100 are read, so the limit lies between the two. A bound on
    // depth keeps pasted text from driving recursive code too deep.
    QString deep(300, u'[');
    deep += QString(300, u']');
    EXPECT_FALSE(json_editor::parseBounded(deep));
    QString hundred(100, u'[');
    hundred += QString(100, u']');
    EXPECT_TRUE(json_editor::parseBounded(hundred));
    const auto value = json_editor::parseBounded(u"{\"a\":2,\"b\":2.0}"_s);
    ASSERT_TRUE(value);
    // 2 and 2.0 must keep their kinds, or printing the document again would change what the user
    // wrote.
    EXPECT_TRUE((*value)["a"].is_number_integer());
    EXPECT_TRUE((*value)["b"].is_number_float());
}

TEST(JsonEditorTables, TemplatesSnippetsAndChoicesKeepTheirOrderAndCarryNoSecrets) {
    const auto& templates = editor_templates::outboundTemplates();
    ASSERT_EQ(templates.size(), 18U);
    EXPECT_EQ(templates.front().first, u"xray"_s);
    EXPECT_EQ(templates.back().first, u"ssh"_s);
    for (const auto& [name, value] : templates) {
        for (const char* secret : {"password", "uuid", "private_key", "peer_public_key", "pre_shared_key", "key"}) {
            // Not every template has each of these members. Where one exists it must be an empty
            // string for the user to fill in.
            if (value.contains(secret)) {
                EXPECT_EQ(value[secret], "") << name.toStdString() << " " << secret;
            }
        }
    }
    const auto types = editor_templates::valueChoices(u"config.outbounds.type"_s);
    ASSERT_TRUE(types);
    EXPECT_TRUE(types->contains(u"anytls"_s));
    // The choices depend on the whole dotted path: warp is offered for endpoints but not for
    // outbounds, and flow has choices directly in an outbound but none under tls.
    EXPECT_FALSE(types->contains(u"warp"_s));
    EXPECT_EQ(*editor_templates::valueChoices(u"config.endpoints.type"_s),
              (QStringList{u"wireguard"_s, u"awg"_s, u"warp"_s}));
    EXPECT_EQ(editor_templates::valueChoices(u"config.outbounds.flow"_s)->size(), 2);
    EXPECT_FALSE(editor_templates::valueChoices(u"config.outbounds.tls.flow"_s));
}

TEST(JsonEditorMenu, OffersWhatEachRowKindTakes) {
    using Kind = NodeMenuEntry::Kind;
    // Flattens a menu to strings for comparison: "-" is a divider, "#" introduces a header, and
    // other entries give the value that applyMenu takes.
    const auto values = [](const std::vector<NodeMenuEntry>& menu) {
        QStringList out;
        for (const auto& entry : menu)
            out << (entry.kind == Kind::divider ? u"-"_s : entry.kind == Kind::header ? u"#"_s + entry.text
                                                                                       : entry.value);
        return out;
    };
    EXPECT_EQ(values(nodeMenu(u"config"_s, JsonTreeModel::Kind::object)), QStringList{u"-"_s});
    const QStringList outbounds = values(nodeMenu(u"config.outbounds"_s, JsonTreeModel::Kind::list));
    EXPECT_EQ(outbounds.first(), u"#Append"_s);
    // One header, the 18 templates and two further entries. The list itself can't be deleted, and
    // no plain string can be appended to it.
    EXPECT_EQ(outbounds.size(), 1 + 18 + 2);
    EXPECT_FALSE(outbounds.contains(u"delete"_s));
    EXPECT_FALSE(outbounds.contains(u"string"_s));
    // This is one outbound, not the list: its index is missing from the dotted path, so the path
    // equals the one above and the row's kind makes the difference.
    const QStringList outbound = values(nodeMenu(u"config.outbounds"_s, JsonTreeModel::Kind::object));
    // A snippet's value joins the dotted path and the snippet's name with three underscores.
    EXPECT_EQ(outbound.mid(0, 4), (QStringList{u"#Insert"_s, u"-"_s, u"-"_s, u"config.outbounds___tls fragment (dialer)"_s}));
    EXPECT_EQ(outbound.mid(outbound.size() - 8),
              (QStringList{u"-"_s, u"string"_s, u"num"_s, u"bool"_s, u"map"_s, u"list"_s, u"-"_s, u"delete"_s}));
    EXPECT_EQ(values(nodeMenu(u"config.outbounds.tag"_s, JsonTreeModel::Kind::value)),
              (QStringList{u"-"_s, u"delete"_s}));
}

class JsonTreeModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Outbounds is open and its two elements are closed. Endpoints is open as well but empty,
        // so it adds no rows below itself.
        model.reset(parse(sample), json_editor::initialExpanded({{u"outbounds"_s}, {u"endpoints"_s}}));
        QObject::connect(&model, &JsonTreeModel::edited, [this] { ++edits; });
    }
    int rowOf(std::initializer_list<json_editor::PathElement> p) { return model.rowOf(path(p)); }

    JsonTreeModel model;
    // Counts the edited signals, which tells changes of the document from mere changes of the
    // view.
    int edits = 0;
};

TEST_F(JsonTreeModelTest, ListsExpandedRowsAndTogglesSubtreesInPlace) {
    // config, outbounds, 0, 1, endpoints
    ASSERT_EQ(model.rowCount(), 5);
    const int first = rowOf({std::string("config"), std::string("outbounds"), std::size_t(0)});
    model.toggle(first);
    EXPECT_EQ(model.rowCount(), 10);
    // The members follow their parent directly: type is at first + 1, tag, server and server_port
    // come next, and tls is at first + 5.
    EXPECT_EQ(model.data(model.index(first + 5), JsonTreeModel::KeyTextRole).toString(), u"tls"_s);
    model.toggle(first);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(edits, 0);
    model.collapseAll();
    EXPECT_EQ(model.rowCount(), 1);
    model.expandAll();
    // The root, outbounds, the first element with five members and the two inside tls, the second
    // element with three, and endpoints make 15 rows.
    EXPECT_EQ(model.rowCount(), 1 + 1 + (1 + 5 + 2) + (1 + 3) + 1);
}

TEST_F(JsonTreeModelTest, AppendedTemplatesAreCopiesAndSnippetsReplaceMembers) {
    const int list = rowOf({std::string("config"), std::string("outbounds")});
    model.applyMenu(list, u"vless"_s);
    ASSERT_EQ(model.document()["outbounds"].size(), 3U);
    const int added = rowOf({std::string("config"), std::string("outbounds"), std::size_t(2)});
    // An appended element starts out closed. It has to be opened before its server has a row that
    // can be looked up.
    model.toggle(added);
    const int server = rowOf({std::string("config"), std::string("outbounds"), std::size_t(2), std::string("server")});
    model.setValue(server, "10.0.0.1");
    // The new outbound must be a copy. If it shared the template's value, this edit would change
    // what the next appended vless starts with.
    EXPECT_EQ(editor_templates::outboundTemplate(u"vless"_s).value()["server"], "127.0.0.1");
    EXPECT_EQ(model.document()["outbounds"][2]["server"], "10.0.0.1");

    const int first = rowOf({std::string("config"), std::string("outbounds"), std::size_t(0)});
    model.applyMenu(first, u"config.outbounds___tls"_s);
    // The outbound already had a tls object. It is replaced as a whole and not merged, so nothing
    // of the old one remains.
    EXPECT_EQ(model.document()["outbounds"][0]["tls"], editor_templates::snippet(u"config.outbounds"_s, u"tls"_s).value()["tls"]);
    model.applyMenu(first, u"config.outbounds___multiplex"_s);
    // The first outbound had no such member, so the new one goes to the end, where back() finds
    // it.
    EXPECT_EQ(model.document()["outbounds"][0].back()["protocol"], "smux");
    // The append, the changed server and the two snippets make four. Toggling a row is not an
    // edit.
    EXPECT_EQ(edits, 4);
}

TEST_F(JsonTreeModelTest, RenamesMovesToTheEndAndDeletesShiftIndices) {
    const int first = rowOf({std::string("config"), std::string("outbounds"), std::size_t(0)});
    model.toggle(first);
    const int type = rowOf({std::string("config"), std::string("outbounds"), std::size_t(0), std::string("type")});
    // Renaming a member to its own name still moves it to the end, and that counts as an edit
    // because the order of members changes.
    model.renameKey(type, u"type"_s);
    EXPECT_EQ(model.document()["outbounds"][0].items().begin().key(), "tag");
    EXPECT_EQ(std::prev(model.document()["outbounds"][0].end()).key(), "type");
    EXPECT_EQ(edits, 1);
    // Row 0 is the root, which has no key in the document. The request is ignored and no edit is
    // signalled.
    model.renameKey(0, u"renamed"_s);
    EXPECT_EQ(model.data(model.index(0), JsonTreeModel::KeyTextRole).toString(), u"config"_s);
    EXPECT_EQ(edits, 1);

    // The row number first is still right: the rename moved rows below it. Expansion is remembered
    // by path text, so whichever element comes to stand at index 0 finds that path open.
    model.applyMenu(first, u"delete"_s);
    EXPECT_EQ(model.document()["outbounds"].size(), 1U);
    EXPECT_EQ(model.document()["outbounds"][0]["tag"], "tls-b");
    // The element that moved into index 0 takes over its expanded state.
    EXPECT_TRUE(model.row(rowOf({std::string("config"), std::string("outbounds"), std::size_t(0)})).expanded);
}

// A value field committed as it was shown leaves the document byte for byte as it was: a string that reads as a
// number stays a string, null stays null. A changed text is read as before.
TEST_F(JsonTreeModelTest, AValueCommittedUnchangedLeavesTheDocumentAlone) {
    // With no paths given the root is still opened, so the five members have rows.
    model.reset(parse(R"({"a":"123","b":null,"c":1.50,"d":" x ","e":true})"), json_editor::initialExpanded({}));
    const std::string before = model.document().dump();
    for (const char* key : {"a", "b", "c", "d", "e"}) {
        const int row = rowOf({std::string("config"), std::string(key)});
        // Read as new input, the shown 123 would turn from a string into a number and null into
        // the string "null". Comparing with the shown text first prevents both.
        model.commitText(row, json_editor::displayText(*model.row(row).value));
    }
    EXPECT_EQ(model.document().dump(), before);
    EXPECT_EQ(edits, 0);
    model.commitText(rowOf({std::string("config"), std::string("a")}), u"124"_s);
    // The old value was a string, yet the changed text becomes a number, because it is read by its
    // own form and not by the type it replaces.
    EXPECT_EQ(model.document()["a"], 124);
    EXPECT_EQ(edits, 1);
}

// Expanding everything of a huge document lists its upper levels up to the row cap, not a row per value.
TEST_F(JsonTreeModelTest, ExpandAllStaysWithinTheRowCap) {
    // Fully opened this would be 1 + 300 + 30,000 + 30,000 rows: the root, the lists, their
    // objects and the value in each.
    Json big = Json::object();
    for (int i = 0; i < 300; ++i) {
        Json inner = Json::array();
        for (int j = 0; j < 100; ++j)
            inner.push_back(Json::object({{"k", j}}));
        big["n" + std::to_string(i)] = std::move(inner);
    }
    model.reset(big, {});
    model.expandAll();
    EXPECT_LE(model.rowCount(), static_cast<int>(json_editor::maxExpandedRows));
    // The first two levels are open: the root, its 300 lists and their 30,000 elements would pass the cap.
    EXPECT_TRUE(model.row(0).expanded);
    // 301 is the root and its 300 lists. Stopping earlier would hide levels for which there is
    // plenty of room.
    EXPECT_GE(model.rowCount(), 301);
}

// Every row of a chain names the whole chain above it: on 250 levels of long keys the path texts of all rows would
// be about 250 times the document. Expanding everything stops where they would pass their bound.
TEST_F(JsonTreeModelTest, ExpandAllBoundsThePathTextsOfADeepChainOfLongKeys) {
    // Built from the inside out, so the key beginning with 0 ends up outermost. Keys have over 400
    // characters and a row at depth n repeats n of them, which for 250 levels comes to more than
    // 12 million characters.
    Json chain = 1;
    for (int level = 249; level >= 0; --level)
        chain = Json::object({{std::to_string(level) + std::string(400, 'k'), std::move(chain)}});
    model.reset(chain, {});
    model.expandAll();
    // The set of open paths and the paths of the listed rows are separate stores of text, so each
    // sum is held against the bound.
    std::size_t expandedCharacters = 0;
    for (const QString& text : model.expanded())
        expandedCharacters += static_cast<std::size_t>(text.size());
    std::size_t rowCharacters = 0;
    for (int row = 0; row < model.rowCount(); ++row)
        rowCharacters += static_cast<std::size_t>(json_editor::pathText(model.row(row).path).size());
    EXPECT_LE(expandedCharacters, json_editor::maxPathCharacters);
    EXPECT_LE(rowCharacters, json_editor::maxPathCharacters);
    // The upper levels are open.
    EXPECT_TRUE(model.row(0).expanded);
    EXPECT_GE(model.rowCount(), 50);
    // All levels open would be 251 rows, the root and 250 members. Fewer shows that the bound took
    // effect.
    EXPECT_LT(model.rowCount(), 251);
}

// A document whose root is no object or list (the text view takes any JSON) has nothing to expand.
TEST_F(JsonTreeModelTest, ExpandAllOnARootThatIsNoContainerOpensNothing) {
    for (const Json& root : {Json(5), Json("text"), Json(true), Json(nullptr), Json(1.5)}) {
        model.reset(root, {});
        EXPECT_NO_THROW(model.expandAll()) << root.dump();
        EXPECT_EQ(model.rowCount(), 1) << root.dump();
        EXPECT_EQ(model.document(), root);
    }
}

// A new member's key is offered for editing as soon as its row can be seen. While the parent is
// closed there is no such row, so the request waits until the parent is opened.
TEST_F(JsonTreeModelTest, AMemberAddedToACollapsedObjectWaitsUnseenAndIsReplacedByTheNext) {
    const int first = rowOf({std::string("config"), std::string("outbounds"), std::size_t(0)});
    int requested = -1;
    QObject::connect(&model, &JsonTreeModel::keyEditRequested, [&requested](int row) { requested = row; });
    model.applyMenu(first, u"string"_s);
    EXPECT_EQ(requested, -1);
    model.applyMenu(first, u"num"_s);
    // Both additions use the same provisional key, so the number 0 takes the place of the string
    // added just before. Opening the outbound then asks for one key edit.
    EXPECT_EQ(model.document()["outbounds"][0]["new_key_added"], 0);
    model.toggle(first);
    EXPECT_EQ(requested, rowOf({std::string("config"), std::string("outbounds"), std::size_t(0),
                                std::string("new_key_added")}));
}

class JsonEditorControllerTest : public ::testing::Test {
protected:
    JsonEditorController& make(const char* text = sample) {
        // No paths to open are passed, so the tests start with the root open and the outbounds
        // closed.
        controller = std::make_unique<JsonEditorController>(QString::fromUtf8(text), std::vector<QStringList>{},
                                                            clock, [this](const Json& value) { reports.push_back(value); });
        return *controller;
    }
    testsupport::FakeClock clock;
    std::vector<Json> reports;
    // Declared last and so destroyed first, while the clock and the list its callback writes to
    // still exist.
    std::unique_ptr<JsonEditorController> controller;
};

// An edit restarts the 500 ms of quiet. The edits come at 0 and 300 ms, so nothing is reported at
// 799 ms and one report follows at 800 ms. Without the restart the first edit would have reported
// at 500 ms.
TEST_F(JsonEditorControllerTest, TreeEditsReportOneDeepCopyAfterQuiet) {
    auto& editor = make();
    const int list = editor.model()->rowOf(path({std::string("config"), std::string("outbounds")}));
    editor.model()->applyMenu(list, u"socks"_s);
    clock.advance(300ms);
    editor.model()->applyMenu(list, u"http"_s);
    clock.advance(499ms);
    EXPECT_TRUE(reports.empty());
    clock.advance(1ms);
    ASSERT_EQ(reports.size(), 1U);
    // The two outbounds of the sample plus both appended ones: the single report holds the result
    // of both edits.
    EXPECT_EQ(reports[0]["outbounds"].size(), 4U);
    EXPECT_EQ(reports[0], editor.document());
}

TEST_F(JsonEditorControllerTest, InvalidTextReportsNothingUntilItParsesAgain) {
    auto& editor = make();
    QStringList replaced;
    QObject::connect(&editor, &JsonEditorController::textReplaced, [&replaced](const QString& t) { replaced << t; });
    editor.setView(EditorView::text);
    // Entering the text view prints the document once and sends it to whoever shows the text.
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_EQ(replaced[0], json_editor::printed(editor.document()));
    editor.textEdited(u"{\"outbounds\": [}"_s);
    clock.advance(500ms);
    // Typed text is parsed after the quiet time. If that fails, the state is marked invalid and
    // the last good document is kept.
    EXPECT_TRUE(editor.isInvalid());
    EXPECT_TRUE(reports.empty());
    // The tree still shows the last value that parsed; back in the text view it is printed again.
    editor.setView(EditorView::tree);
    EXPECT_EQ(editor.document(), parse(sample));
    editor.setView(EditorView::text);
    // The text view was filled with freshly printed text, so the broken input and its mark are
    // gone.
    EXPECT_FALSE(editor.isInvalid());
    editor.textEdited(u"{\"outbounds\": [], \"x\": 1.0}"_s);
    clock.advance(200ms);
    editor.textEdited(u"{\"outbounds\": [], \"x\": 2.0}"_s);
    // The second edit came 200 ms after the first and restarted the wait, so just the text with
    // 2.0 is parsed and reported.
    clock.advance(500ms);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0], parse(R"({"outbounds": [], "x": 2.0})"));
    // Copied text uses the JSON library's own layout with one space per level, not the editor's
    // printer.
    EXPECT_EQ(editor.copyText().toStdString(), editor.document().dump(1));
}

TEST_F(JsonEditorControllerTest, SearchCountsMatchesAndNavigationWrapsAround) {
    auto& editor = make();
    std::vector<int> scrolled;
    QObject::connect(&editor, &JsonEditorController::scrollRequested, [&scrolled](int n) { scrolled.push_back(n); });
    editor.search(u"TLS"_s);
    clock.advance(500ms);
    // The two matches are the key tls in the first outbound and the tag "tls-b" in the second. The
    // key comes first and becomes the current match.
    ASSERT_EQ(editor.resultCount(), 2);
    EXPECT_EQ(editor.currentMatch(), 0);
    // The match inside the collapsed first outbound opened the rows on its way.
    clock.advance(150ms);
    // Scrolling comes 150 ms after the result, when the rows opened on the way are in place.
    ASSERT_EQ(scrolled.size(), 1U);
    // Row 8 counts from the root at 1: outbounds, element 0, type, tag, server, server_port and
    // then tls.
    EXPECT_EQ(scrolled[0], 8);
    EXPECT_EQ(JsonEditorController::scrollOffsetOf(scrolled[0]), 150);
    editor.searchAction(SearchAction::next);
    EXPECT_EQ(editor.currentMatch(), 1);
    editor.searchAction(SearchAction::next);
    // With two matches, next from the last returns to the first, and prev from the first goes to
    // the last.
    EXPECT_EQ(editor.currentMatch(), 0);
    editor.searchAction(SearchAction::prev);
    EXPECT_EQ(editor.currentMatch(), 1);
    editor.search(QString());
    clock.advance(500ms);
    // An empty search has no count at all, which differs from a count of zero. Moving to the next
    // match then does nothing.
    EXPECT_FALSE(editor.resultCount());
    editor.searchAction(SearchAction::next);
    EXPECT_FALSE(editor.currentMatch());
}

TEST(JsonEditorBadInput, DeepNestingControlKeysAndLargeDocumentsOpen) {
    // 100 levels of objects, a key holding control characters, and about 5 MB of outbounds.
    std::string deep = R"({"outbounds":[)";
    // The outer object, the list and 98 objects make 100 levels, a depth that the bounded reader
    // still accepts.
    for (int i = 0; i < 98; ++i)
        deep += R"({"k":)";
    deep += "1";
    for (int i = 0; i < 98; ++i)
        deep += "}";
    deep += R"(],"endpoints":[{"bell\u0007\nkey":"v"}]})";
    testsupport::FakeClock clock;
    JsonEditorController deepEditor(QString::fromStdString(deep), {}, clock, {});
    deepEditor.model()->expandAll();
    // The root, outbounds, its element and 98 k members, then endpoints, its element and the
    // member with control characters make 104 rows.
    EXPECT_EQ(deepEditor.model()->rowCount(), 1 + 1 + 1 + 98 + 1 + 1 + 1);
    const std::string printed = json_editor::printJson(deepEditor.document());
    EXPECT_NE(printed.find(R"("bell\u0007\nkey": "v")"), std::string::npos);
    EXPECT_EQ(Json::parse(printed), deepEditor.document());

    Json outbounds = Json::array();
    // The current size goes into the tag before the element is added, so tags run from p0 to
    // p24999 without a repeat.
    while (outbounds.size() < 25000)
        outbounds.push_back({{"type", "vless"}, {"tag", "p" + std::to_string(outbounds.size())},
                             {"server", "203.0.113.1"}, {"server_port", 443},
                             {"tls", {{"enabled", true}, {"server_name", std::string(80, 'x')}}}});
    const QString large = QString::fromStdString(Json{{"outbounds", outbounds}}.dump());
    ASSERT_GT(large.size(), 4'000'000);
    JsonEditorController largeEditor(large, {{u"outbounds"_s}}, clock, {});
    // The root, outbounds and one closed row per element. The members of the elements get no rows
    // until they are opened.
    EXPECT_EQ(largeEditor.model()->rowCount(), 2 + 25000);
    largeEditor.search(u"p24999"_s);
    clock.advance(500ms);
    // No other tag contains p24999, so one match is found, at the very end of the document.
    EXPECT_EQ(largeEditor.resultCount(), 1);
}
