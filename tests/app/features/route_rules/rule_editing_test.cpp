/*
 * Tests the editing of route rules: their JSON and share-link formats, import and export with
 * undo, and the working copy behind an open editor. Format tests call rule_json directly; the
 * others mostly build an Editing, which runs the rules store in a provider container with a fake
 * clipboard, fake dialogs and recorded toasts. Such a test drives the store or a rule notifier,
 * waits for coroutines through run(), then compares the list as short "name:on" strings, the
 * toasts and sometimes the route_rule.proto file. Three built-in rules come first in a fresh list.
 */
#include "../settings/notifier_test_support.h"
#include "../settings/options_test_support.h"
#include "core/localization/translations_provider.h"
#include "core/router/app_router/routing_config_notifier.h"
#include "core/utils/export_files.h"
#include "features/route_rules/rule_json.h"
#include "features/route_rules/rule_notifier.h"
#include "features/route_rules/rules_notifier.h"
#include "core/utils/json_reading_async.h"
#include "held_thread_pool.h"
#include "korvanecore/route_rule_factory.h"
#include "plugins/clipboard.h"
#include "plugins/file_dialogs.h"
#include "task_probe.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>

namespace {

using optionstest::attached;
using optionstest::OptionsFixture;
using optionstest::RecordingMessenger;

// Switched on explicitly because makeRule leaves a rule off, as the plain rule in the round-trip
// test shows. The name is read as Latin-1, so keep it to ASCII.
config::Rule named(const char* name, config::Outbound outbound = config::proxy) {
    auto rule = makeRule(outbound, {.name = QString::fromLatin1(name), .domainSuffixes = {"example.org"}});
    rule.set_enabled(true);
    return rule;
}

// Folds each rule into its name and switch, in list order, so one comparison covers order, count
// and on/off. Rules that differ in outbound or domains alone look equal here.
QStringList names(const QList<config::Rule>& rules) {
    QStringList out;
    for (const auto& rule : rules)
        out << QString::fromStdString(rule.name()) + (rule.enabled() ? QStringLiteral(":on") : QStringLiteral(":off"));
    return out;
}

// Holds one text in memory; no value stands for an empty clipboard. A read hands out a local copy,
// so the text is still there for a second read.
class MemoryClipboard final : public platform::Clipboard {
public:
    QCoro::Task<std::optional<QString>> text() override {
        auto current = content;
        co_return current;
    }
    QCoro::Task<void> setText(QString value) override {
        content = std::move(value);
        co_return;
    }
    std::optional<QString> content;
};

// Answers the dialogs with paths the test has set beforehand and ignores the request. An unset
// savePath or an empty openPaths plays a user who cancelled.
class ChosenFiles final : public platform::FileDialogs {
public:
    // Copies: g++ 12 moves a member named in co_return.
    QCoro::Task<std::optional<QString>> saveFile(platform::SaveFileRequest) override {
        auto chosen = savePath;
        co_return chosen;
    }
    QCoro::Task<QStringList> openFiles(platform::OpenFileRequest) override {
        auto chosen = openPaths;
        co_return chosen;
    }
    std::optional<QString> savePath;
    QStringList openPaths;
};

// The store with a clipboard, file dialogs and toasts of its own; the store is followed as the option builder does.
struct Editing {
    // Member order matters: options is built from clipboard, files and messenger, so these are
    // declared before it. Stored rules go to disk before the subscription asks for the list, since
    // the store has to find them when it loads. With no stored rules no file is made, and the
    // tests that check for its absence rely on that.
    explicit Editing(QList<config::Rule> stored = {})
        : options({},
                  {platform::overrideWithValue(platform::clipboardProvider, std::shared_ptr<platform::Clipboard>(clipboard)),
                   platform::overrideWithValue(platform::fileDialogsProvider, std::shared_ptr<platform::FileDialogs>(files)),
                   platform::overrideWithValue(appScaffoldMessengerKeyProvider, attached(messenger))}) {
        if (!stored.isEmpty()) {
            QFile file(options.path("route_rule.proto"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::fromStdString(makeRouteRule(stored).SerializeAsString()));
        }
        follow = c().listen(rulesNotifierProvider, [](const RouteRuleList&) {});
    }
    platform::ProviderContainer& c() { return *options.container; }
    RulesNotifier& store() { return c().notifier(rulesNotifierProvider); }
    QStringList now() { return names(c().read(rulesNotifierProvider).rules); }
    // Lets a test call a coroutine like a plain function: the probe follows the task and notes its
    // end, and the wait gives it time to finish. An exception from the task is thrown again here,
    // so it reaches the calling test instead of being lost.
    template <typename T> T run(QCoro::Task<T> task) {
        auto probe = testsupport::probe(std::move(task));
        EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
        if (probe->exception)
            std::rethrow_exception(probe->exception);
        if constexpr (!std::is_void_v<T>)
            return *probe->value;
    }
    // Handles pending events first, so that toasts queued by the last call are counted. The list
    // is emptied on the way out: a second call returns newer toasts only, and a call with its
    // result ignored serves to discard old ones. The last action is left as it was.
    QStringList toasts() {
        QCoreApplication::processEvents();
        QStringList out;
        for (const auto& [type, text] : messenger.toasts)
            out << text;
        messenger.toasts.clear();
        return out;
    }

    std::shared_ptr<MemoryClipboard> clipboard = std::make_shared<MemoryClipboard>();
    std::shared_ptr<ChosenFiles> files = std::make_shared<ChosenFiles>();
    RecordingMessenger messenger;
    OptionsFixture options;
    // Last member, so the subscription ends before the container it listens to.
    platform::Subscription follow;
};

// The list of a user without rules of their own, in the form made by names().
const QStringList builtins{"builtin:bypassLan:on", "builtin:systemDirect:off", "builtin:blockAds:off"};

// A missing file gives the same empty bytes as an empty one, so existence has to be checked
// separately.
QByteArray fileBytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// --- The field-number JSON and the share link ---

TEST(RuleJson, RoundTripKeepsEveryFieldAndLeavesDefaultsOut) {
    auto rule = named("all fields", config::block);
    rule.set_list_order(7);
    rule.set_network(config::udp);
    rule.add_protocols(config::quic);
    rule.add_protocols(config::bittorrent);
    rule.add_port_ranges("1000:2000");
    rule.add_process_paths("/usr/bin/ünï");
    const auto plain = makeRule(config::proxy, {.name = QStringLiteral("plain")});
    // Keys are the field numbers of the message, and enum values are written as plain numbers. For
    // the first rule, list order 7 becomes "1":7, block becomes "4":3, udp becomes "9":2 and the
    // two protocols become [2,5]. The second rule is off and goes to proxy, both defaults, so its
    // name is all that is written.
    const QByteArray text = rule_json::write({rule, plain});
    EXPECT_TRUE(text.startsWith(R"({"1":[{"1":7,"2":true,"3":"all fields","4":3,"8":[)")) << text.toStdString();
    EXPECT_TRUE(text.contains(R"("9":2,"10":["1000:2000"],"12":[2,5])")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(R"({"3":"plain"}]})")) << text.toStdString();
    const auto back = rule_json::read(text);
    ASSERT_EQ(back.size(), 2);
    // Serialized bytes are compared, so a field lost on the way back is noticed even where no text
    // check names it.
    EXPECT_EQ(back[0].SerializeAsString(), rule.SerializeAsString());
    EXPECT_EQ(back[1].SerializeAsString(), plain.SerializeAsString());
    EXPECT_EQ(rule_json::readPayload(rule_json::sharePayload({rule, plain})).size(), 2);
}

TEST(RuleJson, TheReaderIsLenientAboutKindsButRefusesWrongShapes) {
    struct Case {
        const char* text;
        const char* expected; // "name:on/off:outbound:network:protocols:order", or nullptr: refused
    };
    // Protocols are joined without a separator, so the list 2, 0, 4 shows as "204".
    const auto show = [](const config::Rule& r) {
        QString protocols;
        for (int p : r.protocols())
            protocols += QString::number(p);
        return QStringLiteral("%1:%2:%3:%4:%5:%6")
            .arg(QString::fromStdString(r.name()), r.enabled() ? u"on"_qs : u"off"_qs)
            .arg(r.outbound())
            .arg(r.network())
            .arg(protocols)
            .arg(r.list_order());
    };
    // Numbers and switches may come as text and unknown field numbers are skipped, but a key that
    // is no number or a value of the wrong shape refuses the whole text. An unknown enum value
    // becomes 0 and keeps its place: "4":9 and "9":7 both give 0, and [2,99,"4"] gives 2, 0, 4.
    // List order is unsigned with 32 bits, so -1 reads as 4294967295. Of the numbers given as
    // text, "5" passes and "1e3" does not.
    const Case cases[] = {
        {R"({})", ""},
        {R"({"1":[{"3":"a","2":"true","4":"3","9":1}]})", "a:on:3:1::0"},
        {R"({"1":[{"3":"a","2":1,"1":"5"}]})", "a:on:0:0::5"},
        {R"({"1":[{"3":"a","2":0,"1":-1}]})", "a:off:0:0::4294967295"},
        {R"({"1":[{"3":"a","4":9,"9":7,"12":[2,99,"4"]}]})", "a:off:0:0:204:0"},
        {R"({"1":[{"3":"a","99":{"deep":[1]}}],"7":"ignored"})", "a:off:0:0::0"},
        {R"({"1":[{"name":"a"}]})", nullptr},
        {R"({"x":[]})", nullptr},
        {R"({"1":[{"5":"not a list"}]})", nullptr},
        {R"({"1":[{"5":[1]}]})", nullptr},
        {R"({"1":[{"2":"yes"}]})", nullptr},
        {R"({"1":[{"3":5}]})", nullptr},
        {R"({"1":{"3":"a"}})", nullptr},
        {R"([1])", nullptr},
        {R"({"1":[{"3":"a")", nullptr},
        {R"({"1":[{"3":null}]})", nullptr},
        {R"({"1":[{"1":"1e3"}]})", nullptr},
    };
    for (const auto& c : cases) {
        // A null expectation differs from an empty one: "{}" is accepted and gives no rules.
        if (!c.expected) {
            EXPECT_THROW(rule_json::read(QByteArray(c.text)), rule_json::InvalidRuleJson) << c.text;
            continue;
        }
        QStringList shown;
        for (const auto& rule : rule_json::read(QByteArray(c.text)))
            shown << show(rule);
        EXPECT_EQ(shown.join(u'|'), QString::fromLatin1(c.expected)) << c.text;
    }
}

TEST(RuleJson, OversizedAndDeeplyNestedImportsAreRefusedWhole) {
    QByteArray many = "{\"1\":[";
    // The loop runs up to and including the limit, so the text holds exactly one rule too many.
    for (int i = 0; i <= rule_json::maxImportRules; ++i)
        many += (i ? ",{}" : "{}");
    many += "]}";
    EXPECT_THROW(rule_json::read(many), rule_json::InvalidRuleJson);
    // The nesting sits under field 99, which is otherwise skipped, so the depth limit has to hold
    // for ignored values as well.
    QByteArray deep = "{\"1\":[{\"99\":" + QByteArray(100, '[') + QByteArray(100, ']') + "}]}";
    EXPECT_THROW(rule_json::read(deep), rule_json::InvalidRuleJson);
    // The name alone is as long as the byte limit, and the text around it takes the total over.
    QByteArray huge = "{\"1\":[{\"3\":\"" + QByteArray(rule_json::maxImportBytes, 'a') + "\"}]}";
    EXPECT_THROW(rule_json::read(huge), rule_json::InvalidRuleJson);
    // A megabyte of ordinary rules is a list a user may really have.
    QList<config::Rule> big;
    for (int i = 0; i < 10'000; ++i)
        big << named(("rule number " + std::to_string(i) + std::string(80, 'x')).c_str());
    const QByteArray text = rule_json::write(big);
    // Names of over 90 characters, with keys and a domain added, take 10,000 rules past a million
    // bytes. An import limit lowered below this sample makes the read that follows fail.
    EXPECT_GT(text.size(), 1'000'000);
    EXPECT_EQ(rule_json::read(text).size(), 10'000);
}

TEST(RuleJson, PayloadsNeedPaddedBase64OfAJsonText) {
    const QString good = rule_json::sharePayload({named("a")});
    EXPECT_EQ(rule_json::readPayload(good).size(), 1);
    // The URL-safe alphabet is read too, with "-" for "+" and "_" for "/".
    QString urlSafe = good;
    urlSafe.replace(u'+', u'-').replace(u'/', u'_');
    EXPECT_EQ(rule_json::readPayload(urlSafe).size(), 1);
    const auto b64 = [](const char* text) { return QString::fromLatin1(QByteArray(text).toBase64()); };
    // The decoded text has to be a JSON string that itself holds the rules JSON. That is why the
    // bare object {"1":[]} is refused just like 42, while the quoted {"name":1} passes the outer
    // step and fails as rules. The others break earlier: a character cut from the end, signs
    // outside the alphabet, or bytes that are not UTF-8.
    for (const QString& bad : {good.chopped(1), QStringLiteral("%%%%"), b64("42"), b64(R"({"1":[]})"),
                               QString::fromLatin1(QByteArray("\"\xff\xfe\"").toBase64()), b64("\"{\\\"name\\\":1}\""),
                               QStringLiteral("é===")})
        EXPECT_THROW(rule_json::readPayload(bad), rule_json::InvalidRuleJson) << bad.toStdString();
}

TEST(RuleJson, ShareLinkCarriesAPlusThroughClipboardAndDeepLink) {
    // Base64 of text shows "+" only for a "~" or ">" in the last place of a three-byte group.
    QList<config::Rule> rules;
    // Zero to two leading letters shift the "~" through a three-byte group until it lands in the
    // last place. There its low six bits, 111110, make 62, which Base64 writes as "+". The
    // condition is first tried on an empty list.
    for (int i = 0; i < 3 && !rule_json::sharePayload(rules).contains(u'+'); ++i)
        rules = {named((std::string(size_t(i), 'x') + "~").c_str())};
    ASSERT_TRUE(rule_json::sharePayload(rules).contains(u'+'));
    const QString link = rule_json::shareLink(rules);
    EXPECT_TRUE(link.startsWith(u"korvane:///settings/routing-options?routeRule="_qs));
    // The plus is escaped because a bare "+" in a query is commonly read as a space.
    EXPECT_TRUE(link.contains(u"%2B"_qs));
    EXPECT_EQ(rule_json::payloadOfLink(link), rule_json::sharePayload(rules));
    // A link pasted with a bare "+" still reads as a plus sign.
    QString bare = link;
    bare.replace(u"%2B"_qs, u"+"_qs);
    EXPECT_EQ(rule_json::payloadOfLink(bare), rule_json::sharePayload(rules));
    EXPECT_EQ(rule_json::payloadOfLink(u"korvane:///settings/routing-options?other=1"_qs), std::nullopt);

    Editing e;
    e.clipboard->content = bare;
    EXPECT_TRUE(e.run(e.store().importRulesFromClipboard()));
    EXPECT_EQ(e.now(), builtins + names(rules));
    EXPECT_EQ(e.toasts(), QStringList{"Imported"});
    // The same rules are imported a second time and the list does not grow: an import replaces the
    // user's rules instead of appending to them.
    EXPECT_TRUE(e.run(e.store().importRules(*rule_json::payloadOfLink(link))));
    EXPECT_EQ(e.now(), builtins + names(rules));
}

// --- Import and export through the store ---

TEST(RulesImportExport, ExportedFilesAreWrittenWhole) {
    QTemporaryDir dir;
    // The "sub" folder does not exist yet, so the writer has to create it.
    const QString path = dir.path() + QStringLiteral("/sub/rules.json");
    export_files::write(path, QByteArrayLiteral("{}"), false);
    ASSERT_TRUE(QFileInfo(path).isFile());
    // The number is a size limit: the two bytes fit in 10 but not in 1, and a file over the limit
    // throws instead of being cut short.
    EXPECT_EQ(export_files::readUtf8(path, 10), QStringLiteral("{}"));
    EXPECT_THROW(export_files::readUtf8(path, 1), std::runtime_error);
}

TEST(RulesImportExport, ExportThenImportGivesTheSameList) {
    // The middle rule bears the name of a built-in, so the round trip covers such an entry as
    // well.
    Editing e({named("b"), makeRule(config::direct, {.name = QStringLiteral("builtin:blockAds")}), named("c")});
    e.store().updateEnabled(false, 3);
    const QStringList before = e.now();
    EXPECT_TRUE(e.run(e.store().exportJsonToClipboard()));
    e.files->savePath = e.options.path("rules.json");
    EXPECT_TRUE(e.run(e.store().saveRulesAsJsonFile()));
    EXPECT_TRUE(QFileInfo(*e.files->savePath).isFile());
    EXPECT_EQ(e.toasts(), (QStringList{"Copied to clipboard", "JSON file created"}));
    // Without this reset, an import that did nothing would leave the old list in place and still
    // pass.
    e.store().resetRules();
    EXPECT_TRUE(e.run(e.store().importRulesFromClipboard()));
    EXPECT_EQ(e.now(), before);
    e.store().resetRules();
    e.files->openPaths = QStringList{*e.files->savePath};
    EXPECT_TRUE(e.run(e.store().importRulesFromJsonFile()));
    EXPECT_EQ(e.now(), before);
}

// A reset or an import that replaced the list offers an undo in its toast: it puts the list and its file back, once.
TEST(RulesImportExport, AResetOrAnImportCanBeUndoneFromItsToast) {
    struct Case {
        const char* what;
        bool storedFirst; // whether the user's rules were on disk before
        const char* toast;
        std::function<void(Editing&)> replace;
    };
    const QString link = rule_json::shareLink({named("imported"), named("also imported")});
    const Case cases[] = {
        {"reset", true, "Default rules restored", [](Editing& e) { e.store().resetRules(); }},
        {"clipboard import", true, "Imported",
         [&](Editing& e) {
             e.clipboard->content = link;
             EXPECT_TRUE(e.run(e.store().importRulesFromClipboard()));
         }},
        {"file import", true, "Imported",
         [](Editing& e) {
             const QString file = e.options.path("rules.json");
             export_files::write(file, rule_json::write({named("from a file")}), false);
             e.files->openPaths = {file};
             EXPECT_TRUE(e.run(e.store().importRulesFromJsonFile()));
         }},
        {"link import", true, "Imported",
         [&](Editing& e) { EXPECT_TRUE(e.run(e.store().importRules(*rule_json::payloadOfLink(link)))); }},
        {"import over the built-in rules alone", false, "Imported",
         [&](Editing& e) { EXPECT_TRUE(e.run(e.store().importRules(*rule_json::payloadOfLink(link)))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Editing e;
        e.run(e.c().future(translationsProvider)); // as on screen: the texts are there before any menu
        const QString file = e.options.path("route_rule.proto");
        if (c.storedFirst) {
            e.store().addRule(named("mine"));
            e.store().addRule(named("work"));
            e.store().updateEnabled(false, 2);
        }
        // List and raw file are both kept, because the undo has to restore the file byte for byte.
        // In the case without stored rules the file has to be gone again, not merely empty.
        const QStringList before = e.now();
        const QByteArray bytesBefore = fileBytesOf(file);
        ASSERT_EQ(QFile::exists(file), c.storedFirst);
        // Discards toasts from the set-up, so that the wait below ends on the toast of the
        // replacement.
        e.toasts();

        c.replace(e);
        // resetRules gives no task to wait for, so the toast itself is awaited.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !e.messenger.toasts.isEmpty(); }));
        EXPECT_NE(e.now(), before);
        EXPECT_EQ(e.toasts(), QStringList{QString::fromUtf8(c.toast)});
        ASSERT_TRUE(e.messenger.lastAction.has_value());
        EXPECT_EQ(e.messenger.lastAction->label, QStringLiteral("Undo"));

        // A copy of the callback is kept, so that it can be pressed a second time further down.
        const auto undo = e.messenger.lastAction->onPressed;
        undo();
        EXPECT_EQ(e.now(), before);
        EXPECT_EQ(QFile::exists(file), c.storedFirst);
        EXPECT_EQ(fileBytesOf(file), bytesBefore);
        // Pressed again, it changes nothing.
        e.store().addRule(named("after the undo"));
        // The added rule makes the list differ from the one before the replacement; a second undo
        // that still worked would show up as the loss of this rule.
        const QStringList later = e.now();
        undo();
        EXPECT_EQ(e.now(), later);
        EXPECT_TRUE(e.toasts().isEmpty());
    }
}

// Only the latest replacement can be undone; an export offers no undo.
TEST(RulesImportExport, AnOlderUndoAndAnExportPutNothingBack) {
    Editing e;
    e.run(e.c().future(translationsProvider));
    e.store().addRule(named("mine"));
    e.store().resetRules();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !e.messenger.toasts.isEmpty(); }));
    ASSERT_TRUE(e.messenger.lastAction.has_value());
    // Held while the import below makes a newer replacement. Undoing the reset after that would
    // throw away the imported list, so the old callback has to do nothing.
    const auto olderUndo = e.messenger.lastAction->onPressed;
    EXPECT_TRUE(e.run(e.store().importRules(rule_json::sharePayload({named("imported")}))));
    const QStringList imported = e.now();
    olderUndo();
    EXPECT_EQ(e.now(), imported);

    EXPECT_TRUE(e.run(e.store().exportJsonToClipboard()));
    // Toasts of the reset and the import have not been collected yet, so the last one is the
    // export's.
    EXPECT_EQ(e.toasts().last(), QStringLiteral("Copied to clipboard"));
    // The export's toast carries no action, and the import's undo is no longer on offer once it
    // shows.
    EXPECT_FALSE(e.messenger.lastAction.has_value());
}

// The save dialog adds no extension: a name without ".json" gets it, so the save always writes a file.
TEST(RulesImportExport, ANameWithoutTheExtensionGetsIt) {
    Editing e;
    const struct {
        const char* chosen;
        // The check for the ending ignores case, so "x.JSON" stays as it is. A different ending is
        // kept and followed by the new one: "x.txt" becomes "x.txt.json".
        const char* written;
    } cases[] = {{"rules", "rules.json"}, {"x.JSON", "x.JSON"}, {"x.txt", "x.txt.json"}};
    for (const auto& c : cases) {
        e.files->savePath = e.options.path(c.chosen);
        EXPECT_TRUE(e.run(e.store().saveRulesAsJsonFile())) << c.chosen;
        EXPECT_EQ(e.toasts(), QStringList{"JSON file created"}) << c.chosen;
        EXPECT_TRUE(QFileInfo(e.options.path(c.written)).isFile()) << c.chosen;
    }
}

TEST(RulesImportExport, QuietEndsAndFailures) {
    // The cases share one store, and after each of them the list has to be the built-ins with no
    // rule file on disk, so no case may leave a trace for the next. Cancelled or absent input ends
    // without a toast, while input that is present but unreadable as rules gives a failure toast.
    // Both return false.
    Editing e;
    const auto disk = [&] { return QFile::exists(e.options.path("route_rule.proto")); };
    struct Case {
        const char* what;
        std::function<void()> setUp;
        std::function<QCoro::Task<bool>()> op;
        QStringList toasts;
    };
    // Also makes the file the next answer of the open dialog, so an import case needs no further
    // set-up.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(e.options.path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        e.files->openPaths = {e.options.path(name)};
    };
    // In the failing save, "x.json" is first made as a plain file, so no folder of that name can
    // hold "y.json".
    const Case cases[] = {
        {"cancelled save", [&] { e.files->savePath.reset(); }, [&] { return e.store().saveRulesAsJsonFile(); }, {}},
        {"save into a file's place", [&] { e.files->savePath = e.options.path("x.json/y.json"); write("x.json", "{}"); },
         [&] { return e.store().saveRulesAsJsonFile(); }, {"Failed to create file"}},
        {"cancelled open", [&] { e.files->openPaths.clear(); }, [&] { return e.store().importRulesFromJsonFile(); }, {}},
        {"missing file", [&] { e.files->openPaths = {e.options.path("none.json")}; },
         [&] { return e.store().importRulesFromJsonFile(); }, {}},
        {"empty clipboard", [&] { e.clipboard->content.reset(); }, [&] { return e.store().importRulesFromClipboard(); }, {}},
        {"link without routeRule", [&] { e.clipboard->content = u"korvane:///settings?x=1"_qs; },
         [&] { return e.store().importRulesFromClipboard(); }, {}},
        {"payload of a number", [&] { e.clipboard->content = u"k:///?routeRule=NDI%3D"_qs; },
         [&] { return e.store().importRulesFromClipboard(); }, {"Failed to import"}},
        {"file with a named key", [&] { write("named.json", R"({"1":[{"name":"a"}]})"); },
         [&] { return e.store().importRulesFromJsonFile(); }, {"Failed to import"}},
        {"file not UTF-8", [&] { write("latin.json", "{\"1\":[{\"3\":\"\xe9\"}]}"); },
         [&] { return e.store().importRulesFromJsonFile(); }, {"Failed to import"}},
        // No window to ask in: the deep link counts as declined.
        {"deep link declined", [] {}, [&] { return e.store().importRulesFromDeepLink(rule_json::sharePayload({named("x")})); },
         {}},
    };
    for (const auto& c : cases) {
        c.setUp();
        EXPECT_FALSE(e.run(c.op())) << c.what;
        EXPECT_EQ(e.toasts(), c.toasts) << c.what;
        EXPECT_EQ(e.now(), builtins) << c.what;
        EXPECT_FALSE(disk()) << c.what;
    }
    // Only "{}": the built-in rules alone, and the file is written.
    write("empty.json", "{}");
    // An import without rules still succeeds and returns true, unlike the quiet ends above.
    EXPECT_TRUE(e.run(e.store().importRulesFromJsonFile()));
    EXPECT_EQ(e.now(), builtins);
    EXPECT_TRUE(disk());
}

// A large list is read on the thread pool: while the pool is held the GUI thread's event loop turns and nothing is
// imported; let go, the list arrives. A store gone before its list arrives imports nothing.
TEST(RulesImportExport, LargeListsAreReadOffTheGuiThread) {
    QList<config::Rule> many;
    // The padding alone gives 1500 times 200, or 300,000 bytes. The assertion below checks that
    // the text is over the threshold for a large document; a smaller one would not test the pool.
    for (int i = 0; i < 1500; ++i)
        many << makeRule(config::proxy, {.name = QStringLiteral("large %1 ").arg(i) + QString(200, u'x'),
                                         .domainSuffixes = {"example.org"}});
    const QByteArray text = rule_json::write(many);
    ASSERT_GT(text.size(), largeJsonDocument);
    struct Case {
        const char* what;
        std::function<void(Editing&)> setUp;
        std::function<QCoro::Task<bool>(Editing&)> op;
    };
    const Case cases[] = {
        {"file",
         [&](Editing& e) {
             QFile file(e.options.path("large.json"));
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(text);
             e.files->openPaths = {file.fileName()};
         },
         [](Editing& e) { return e.store().importRulesFromJsonFile(); }},
        {"clipboard", [&](Editing& e) { e.clipboard->content = rule_json::shareLink(many); },
         [](Editing& e) { return e.store().importRulesFromClipboard(); }},
        {"link payload", [](Editing&) {}, [&](Editing& e) { return e.store().importRules(rule_json::sharePayload(many)); }},
    };
    for (const auto& c : cases) {
        for (const bool storeGone : {false, true}) {
            // Owned through a pointer, so that the store can be destroyed while its import is
            // still under way.
            auto e = std::make_unique<Editing>();
            c.setUp(*e);
            // Held after the set-up but before the operation starts, so the reading job can be
            // queued but not run.
            testsupport::HeldThreadPool pool;
            ASSERT_TRUE(pool.held()) << c.what;
            const auto probe = testsupport::probe(c.op(*e));
            // Gives the GUI thread its chance: if the text were read there, the task could finish
            // now and the next checks would fail.
            testsupport::HeldThreadPool::turnEventLoop();
            EXPECT_FALSE(probe->done) << c.what;
            EXPECT_EQ(e->now(), builtins) << c.what;
            pool.letGo();
            if (storeGone) {
                // The list is read, but its answer has not reached this thread when the store goes.
                ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000)) << c.what;
                // Waiting for the pool does not turn this thread's event loop, so the finished
                // answer is still queued when the store is destroyed.
                e.reset();
            }
            ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }, 30000)) << c.what;
            ASSERT_FALSE(probe->exception) << c.what;
            // With the store gone the task still has to end, without an exception, and report
            // false.
            EXPECT_EQ(*probe->value, !storeGone) << c.what;
            if (!storeGone) {
                EXPECT_EQ(e->now(), builtins + names(many)) << c.what;
                EXPECT_EQ(e->toasts(), QStringList{"Imported"}) << c.what;
            }
        }
    }
}

// --- The working copy, the list editor and leaving the editor ---

TEST(RuleEditing, NewRuleStartsEditedAndIsAddedFirst) {
    Editing e({named("a")});
    // An id without a position stands for a rule that is not stored yet.
    const RuleId id{};
    // Kept in a variable so that the provider stays followed during the test, as it is while an
    // editor is open.
    auto keep = e.c().listen(isRuleEditedProvider(id), [](bool) {});
    const auto rule = e.c().read(ruleNotifierProvider(id)).rule;
    // The default name ends in a number from 1000 to 9999.
    EXPECT_TRUE(QString::fromStdString(rule.name()).contains(QRegularExpression(u"^Rule [1-9]\\d{3}$"_qs)));
    EXPECT_EQ(rule.outbound(), config::direct);
    EXPECT_FALSE(rule.enabled());
    EXPECT_TRUE(e.c().read(isRuleEditedProvider(id)));
    e.c().notifier(ruleNotifierProvider(id)).update(u"fresh"_qs, RuleEnum::name);
    EXPECT_TRUE(e.c().notifier(ruleNotifierProvider(id)).save());
    // The saved rule goes in front of the built-ins, and it comes out switched on although it
    // started off.
    EXPECT_EQ(e.now().first(), u"fresh:on"_qs);
}

TEST(RuleEditing, StoredRuleCountsAsEditedOnlyAfterAChange) {
    Editing e({named("a")});
    // Positions count from 0 and the built-ins take 0 to 2, so the stored rule is at 3.
    const RuleId id{3};
    auto keep = e.c().listen(isRuleEditedProvider(id), [](bool) {});
    EXPECT_FALSE(e.c().read(isRuleEditedProvider(id)));
    auto& list = e.c().notifier(genericListNotifierProvider(RuleFieldId{id, RuleEnum::domain}));
    list.reset(); // clearing a list the rule does not have changes nothing
    EXPECT_FALSE(e.c().read(isRuleEditedProvider(id)));
    list.add(u"example.com"_qs);
    list.add(u"example.com"_qs);
    // Writing a value back over itself counts as a duplicate too. The second add and this update
    // each bring a toast, and the list keeps its one entry.
    list.update(0, u"example.com"_qs);
    EXPECT_EQ(e.toasts(), (QStringList{"Value is exist", "Value is exist"}));
    EXPECT_EQ(e.c().read(ruleNotifierProvider(id)).rule.domains_size(), 1);
    EXPECT_TRUE(e.c().read(isRuleEditedProvider(id)));
    // An index past the end throws instead of being ignored.
    EXPECT_THROW(list.remove(5), std::out_of_range);
    EXPECT_TRUE(e.c().notifier(ruleNotifierProvider(id)).save());
    // Once saved, the working copy no longer differs from the stored rule. The save replaces the
    // rule at its position, so the list still has four entries.
    EXPECT_FALSE(e.c().read(isRuleEditedProvider(id)));
    EXPECT_EQ(e.c().read(rulesNotifierProvider).rules[3].domains(0), "example.com");
    EXPECT_EQ(e.now().size(), 4);
}

// The exit hook of the rule route saves a stored rule with unsaved edits, never a new one.
TEST(RuleEditing, LeavingSavesAStoredRuleOnly) {
    Editing e({named("a")});
    const auto session = e.c().read(ruleEditSessionProvider);
    ASSERT_TRUE(session);
    // The subscription plays the open editor, whose state the session is then asked for by
    // position.
    auto stored = e.c().listen(ruleNotifierProvider(RuleId{3}), [](const WorkingRule&) {});
    EXPECT_FALSE(session->isEdited(3));
    e.c().notifier(ruleNotifierProvider(RuleId{3})).update(int(config::block), RuleEnum::outbound);
    EXPECT_TRUE(session->isEdited(3));
    auto& routing = e.c().notifier(routingConfigNotifierProvider);
    platform::RouteState state;
    // The route carries the position as text; for a rule not stored yet it says "new" instead of a
    // number.
    state.pathParameters[u"orderId"_qs] = u"3"_qs;
    EXPECT_TRUE(e.run(routing.leaveRule(state)));
    EXPECT_EQ(e.c().read(rulesNotifierProvider).rules[3].outbound(), config::block);
    EXPECT_EQ(e.toasts(), QStringList{"Changes saved automatically"});

    auto fresh = e.c().listen(ruleNotifierProvider(RuleId{}), [](const WorkingRule&) {});
    state.pathParameters[u"orderId"_qs] = u"new"_qs;
    // Leaving is allowed, but the new rule is not added and no toast tells of a save.
    EXPECT_TRUE(e.run(routing.leaveRule(state)));
    EXPECT_EQ(e.now().size(), 4);
    EXPECT_EQ(e.toasts(), QStringList{});
}

// An open editor follows its rule, not its position: a reorder moves the save with it, and an import that replaced
// the rule refuses the save instead of overwriting whatever rule now has that position.
TEST(RuleEditing, RenumberingUnderAnOpenEditorNeverSavesOverAnotherRule) {
    Editing e({named("a"), named("b")});
    const auto session = e.c().read(ruleEditSessionProvider);
    auto open = e.c().listen(ruleNotifierProvider(RuleId{4}), [](const WorkingRule&) {});
    e.c().notifier(ruleNotifierProvider(RuleId{4})).update(u"b edited"_qs, RuleEnum::name);
    // Rule b moves from 4 to 0, the built-ins shift to 1 to 3 and a lands on 4. The editor was
    // opened as 4 and still saves under that number, yet the edit has to reach b at 0 and leave a
    // alone.
    e.store().reorder(4, 0);
    EXPECT_TRUE(e.run(session->save(4)));
    EXPECT_EQ(e.now(), (QStringList{"b edited:on"} + builtins + QStringList{"a:on"}));
    EXPECT_FALSE(session->isEdited(4));

    e.c().notifier(ruleNotifierProvider(RuleId{4})).update(u"b again"_qs, RuleEnum::name);
    // After the import x is at 3 and y at 4, while b is gone. A save by position alone would now
    // write b's edits over y.
    ASSERT_TRUE(e.run(e.store().importRules(rule_json::sharePayload({named("x"), named("y")}))));
    EXPECT_TRUE(session->isEdited(4));
    platform::RouteState state;
    state.pathParameters[u"orderId"_qs] = u"4"_qs;
    // Clears the toasts so far, the import's among them, so that the refusal is checked alone.
    e.toasts();
    // True means that the route may be left, not that the edits were stored: the list below still
    // shows x and y unchanged.
    EXPECT_TRUE(e.run(e.c().notifier(routingConfigNotifierProvider).leaveRule(state)));
    EXPECT_EQ(e.now(), (builtins + QStringList{"x:on", "y:on"}));
    EXPECT_EQ(e.toasts(), QStringList{"This rule was replaced while you edited it. Your changes were not saved."});
}

} // namespace
