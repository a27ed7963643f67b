/*
 * Keeps the ordered rule list in memory and mirrors it in one protobuf file. Two parallel lists
 * form the state: the rules, whose list order is their index, and keys_, which identify rules
 * across moves. An edit changes copies of them in step and ends in setAndWrite(), which publishes
 * the list and then writes it. Lists from the file, an import, an undo or a region change first
 * pass through merged(), which brings the built-in rules up to date. A reset or import first
 * stores the old list in replaced_, from where it can be put back once.
 */
#include "features/route_rules/rules_notifier.h"

#include "core/directories/app_directories.h"
#include "core/notification/reported_task.h"
#include "features/route_rules/builtin_rule.h"
#include "features/settings/data/config_options.h"
#include "files/atomic_file.h"
#include "gen/translations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <set>

namespace {

// A rule file of this size is not one the app wrote.
constexpr qint64 maxFileBytes = 16 * 1024 * 1024;

// Makes each list order equal to its index again. Inserting, removing or moving a rule needs this
// before the list is published, because callers name rules by list order.
void renumber(QList<config::Rule>& rules) {
    for (qsizetype i = 0; i < rules.size(); ++i)
        rules[i].set_list_order(static_cast<quint32>(i));
}

qsizetype indexOf(const QList<config::Rule>& rules, quint32 orderId) {
    for (qsizetype i = 0; i < rules.size(); ++i) {
        if (rules[i].list_order() == orderId)
            return i;
    }
    return -1;
}

// Thrown and caught within readFile(), so a file that is too large, cannot be opened or does not
// decode takes one common way out.
class UnreadableRuleFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace

RulesNotifier::RulesNotifier()
    : AppLogger(QStringLiteral("RulesNotifier")) {}

RouteRuleList RulesNotifier::build(platform::Ref& ref) {
    file_ = ref.watch(appDirectoriesProvider).value().baseDir + QStringLiteral("/route_rule.proto");
    ref.listen(ConfigOptions::region, [this](const Region& region) {
        // With no file there are no user rules to keep, so the built-in rules are built from
        // nothing for the new region. With a file, the present rules and their keys are carried
        // over.
        const bool stored = QFileInfo::exists(file_);
        auto [rules, keys] = merged(stored ? state().rules : QList<config::Rule>(), stored ? keys_ : Keys(), region);
        setAndWrite(std::move(rules), std::move(keys));
    });
    // build() runs again when the directories change, and a list remembered before that belongs to
    // the former file.
    replaced_.reset();
    const auto fromFile = readFile();
    auto [rules, keys] = merged(fromFile, freshKeys(fromFile.size()), ref.read(ConfigOptions::region));
    // Set directly and not through setAndWrite(): loading alone creates no file, and a missing
    // file keeps meaning that the list is at its defaults.
    keys_ = std::move(keys);
    return {std::move(rules)};
}

// The counter only moves forward, so a replaced list gets keys that no earlier rule had, and an
// editor still holding an old key finds nothing.
RulesNotifier::Keys RulesNotifier::freshKeys(qsizetype count) {
    Keys keys;
    keys.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        keys.append(nextKey_++);
    return keys;
}

std::optional<quint64> RulesNotifier::keyOf(quint32 orderId) const {
    const auto index = indexOf(state().rules, orderId);
    // keys_ is replaced just before the state, so for a moment the two lists can differ in length;
    // indexOfKey() checks its bound for the same reason.
    if (index < 0 || index >= keys_.size())
        return std::nullopt;
    return keys_[index];
}

std::optional<qsizetype> RulesNotifier::indexOfKey(quint64 key) const {
    const auto index = keys_.indexOf(key);
    if (index < 0 || index >= state().rules.size())
        return std::nullopt;
    return index;
}

QList<config::Rule> RulesNotifier::readFile() const {
    QFile file(file_);
    // A missing file is the normal first start, not an error; merged() then supplies the built-in
    // rules.
    if (!file.exists())
        return {};
    try {
        // Checked before reading, which bounds the memory used and keeps the size within the int
        // that ParseFromArray takes.
        if (file.size() > maxFileBytes)
            throw UnreadableRuleFile("the file is too large");
        if (!file.open(QIODevice::ReadOnly))
            throw UnreadableRuleFile(file.errorString().toStdString());
        const QByteArray bytes = file.readAll();
        config::RouteRule routeRule;
        if (!routeRule.ParseFromArray(bytes.constData(), static_cast<int>(bytes.size())))
            throw UnreadableRuleFile("the file does not decode");
        return {routeRule.rules().begin(), routeRule.rules().end()};
    } catch (const UnreadableRuleFile& e) {
        // A broken file must not keep the user from connecting: keep it aside for inspection and start over from
        // the built-in rules.
        file.close();
        const QString aside = file_ + QStringLiteral(".broken");
        // QFile::rename does not overwrite, so a file put aside earlier has to go first.
        QFile::remove(aside);
        const bool moved = QFile::rename(file_, aside);
        loggy().warning(QStringLiteral("route rules unreadable (") + QString::fromUtf8(e.what()) +
                        (moved ? QStringLiteral("), moved to ") + aside : QStringLiteral("), could not move it")) +
                        QStringLiteral("; using the built-in rules"));
        return {};
    }
}

// Shows what a list would become with the built-in rules merged in, without changing the state or
// the file. The keys are discarded, so zeros will do.
RouteRuleList RulesNotifier::withBuiltins(const QList<config::Rule>& rules) const {
    return {merged(rules, Keys(rules.size(), 0), ref().read(ConfigOptions::region)).first};
}

// keys: one per rule; the built-in rules added anew get fresh ones.
std::pair<QList<config::Rule>, RulesNotifier::Keys> RulesNotifier::merged(const QList<config::Rule>& rules, Keys keys,
                                                                          Region region) const {
    // Holds the built-in rules still to be found. As a set it is also sorted, so those left over
    // are added in the order of their enumeration values.
    std::set<BuiltinRule> wanted{BuiltinRule::bypassLan, BuiltinRule::systemDirect, BuiltinRule::blockAds};
    if (region != Region::other)
        wanted.insert(BuiltinRule::bypassRegion);
    keys.resize(rules.size(), 0);

    QList<config::Rule> kept;
    Keys keptKeys;
    kept.reserve(rules.size() + 4);
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const auto& rule = rules[i];
        const auto builtin = builtinRuleOf(rule);
        if (!builtin) {
            kept.append(rule);
            keptKeys.append(keys[i]);
        } else if (wanted.erase(*builtin) > 0) {
            // erase() succeeds once per wanted built-in rule, so a repeated one, or the region's
            // rule when no region calls for it, is dropped. Of the rule found, only its place, key
            // and switch survive; the content is built anew.
            auto fresh = builtinRuleContent(*builtin);
            fresh.set_enabled(rule.enabled());
            kept.append(std::move(fresh));
            keptKeys.append(keys[i]);
        }
    }
    QList<config::Rule> result;
    Keys resultKeys;
    result.reserve(kept.size() + static_cast<qsizetype>(wanted.size()));
    // Missing built-in rules go in front. If the list is a user rule A and blockAds, with region
    // other, the result is bypassLan and systemDirect in enumeration order, then A and blockAds,
    // numbered 0 to 3.
    for (const auto value : wanted) {
        auto fresh = builtinRuleContent(value);
        fresh.set_enabled(builtinRuleEnabledWhenAdded(value));
        result.append(std::move(fresh));
        resultKeys.append(nextKey_++);
    }
    result.append(kept);
    resultKeys.append(keptKeys);
    renumber(result);
    return {std::move(result), std::move(resultKeys)};
}

void RulesNotifier::reorder(int oldIndex, int newIndex) {
    auto rules = state().rules;
    if (oldIndex < 0 || oldIndex >= rules.size())
        throw std::out_of_range("no rule at the old index");
    auto keys = keys_;
    auto moved = rules.takeAt(oldIndex);
    const auto movedKey = keys.takeAt(oldIndex);
    // newIndex counts positions before the rule is taken out, so a move down is one less
    // afterwards. In a, b, c, d, e, moving index 1 to 4 gives target 3 and the order a, c, d, b,
    // e. The clamp turns a larger index into the end of the list.
    const qsizetype target = std::clamp<qsizetype>(oldIndex < newIndex ? newIndex - 1 : newIndex, 0, rules.size());
    rules.insert(target, std::move(moved));
    keys.insert(target, movedKey);
    renumber(rules);
    setAndWrite(std::move(rules), std::move(keys));
}

void RulesNotifier::addRule(config::Rule rule) {
    auto rules = state().rules;
    // A new rule is switched on whatever the caller passed, then goes first; the others move down
    // by one.
    rule.set_enabled(true);
    rules.prepend(std::move(rule));
    auto keys = keys_;
    keys.prepend(nextKey_++);
    renumber(rules);
    setAndWrite(std::move(rules), std::move(keys));
}

void RulesNotifier::updateRule(const config::Rule& rule) {
    auto rules = state().rules;
    // The rule's own list order says which entry it replaces, so it must be current. An unknown
    // order changes nothing. The keys stay as they are, and an open editor still finds its rule.
    const auto index = indexOf(rules, rule.list_order());
    if (index < 0)
        return;
    rules[index] = rule;
    setAndWrite(std::move(rules), keys_);
}

void RulesNotifier::updateEnabled(bool enabled, quint32 orderId) {
    auto rules = state().rules;
    const auto index = indexOf(rules, orderId);
    // Unlike updateRule(), an unknown order is an error here.
    if (index < 0)
        throw std::out_of_range("no rule has list order " + std::to_string(orderId));
    rules[index].set_enabled(enabled);
    setAndWrite(std::move(rules), keys_);
}

void RulesNotifier::deleteRule(quint32 orderId) {
    auto rules = state().rules;
    auto keys = keys_;
    const auto index = indexOf(rules, orderId);
    if (index >= 0) {
        rules.removeAt(index);
        // The key leaves at the same index; otherwise each later rule would take on its
        // neighbour's key.
        keys.removeAt(index);
    }
    renumber(rules);
    setAndWrite(std::move(rules), std::move(keys));
}

quint32 RulesNotifier::duplicateRule(quint32 orderId) {
    auto rules = state().rules;
    const auto index = indexOf(rules, orderId);
    if (index < 0)
        return orderId;
    config::Rule copy = rules[index];
    if (const auto builtin = builtinRuleOf(copy))
        copy.set_name(enumName(*builtin).toStdString());
    else
        copy.set_name(copy.name() + " (2)");
    // The copy starts switched off, so duplicating a rule does not add a second active one.
    copy.set_enabled(false);
    rules.insert(index + 1, std::move(copy));
    auto keys = keys_;
    keys.insert(index + 1, nextKey_++);
    renumber(rules);
    setAndWrite(std::move(rules), std::move(keys));
    // After renumbering, the index is also the copy's list order: duplicating order 2 returns 3.
    // For an unknown order the function has already returned the order it was given.
    return static_cast<quint32>(index + 1);
}

void RulesNotifier::resetRules() {
    // Without a file the list is at its defaults already, so there is nothing to reset or to undo.
    if (!QFileInfo::exists(file_))
        return;
    try {
        // Must come before dropFile(), which replaces the list and keys that are to be remembered.
        rememberReplaced();
        dropFile();
    } catch (...) {
        const auto error = platform::Error::current();
        loggy().warning(QStringLiteral("error resetting route rules"), error, error.stackTrace);
        throw;
    }
    const auto done = [](const Translations& t) { return t.pages().settings().routing().routeRule().options().resetDone(); };
    reported_task::toastNow(this, reported_task::Toast::success, done,
                            [this](const Translations& t) { return undoAction(t); });
}

void RulesNotifier::dropFile() {
    // Deleting comes first: if it fails, the exception leaves the keys and the list unchanged.
    // Nothing is written afterwards, so the missing file marks the default list.
    if (QFileInfo::exists(file_) && !QFile::remove(file_))
        throw std::runtime_error("could not delete " + file_.toStdString());
    auto [rules, keys] = merged({}, {}, ref().read(ConfigOptions::region));
    keys_ = std::move(keys);
    setState(RouteRuleList{std::move(rules)});
}

void RulesNotifier::replaceAll(const QList<config::Rule>& rules) {
    rememberReplaced();
    // Imported rules get fresh keys even where their content matches an old rule, so an editor
    // opened before the import cannot save over one of them.
    auto [all, keys] = merged(rules, freshKeys(rules.size()), ref().read(ConfigOptions::region));
    setAndWrite(std::move(all), std::move(keys));
}

void RulesNotifier::rememberReplaced() {
    // There is one slot, and each use gets a new id, which makes the undo of an older toast void.
    // Whether a file existed is kept too, so that undoing can return to having none.
    replaced_ = Replaced{nextReplacedId_++, QFileInfo::exists(file_), state().rules, keys_};
}

std::optional<ToastAction> RulesNotifier::undoAction(const Translations& t) {
    if (!replaced_)
        return std::nullopt;
    // The toast can outlast the notifier, hence the guarded pointer; the id ties the button to the
    // list it was offered for.
    return ToastAction{t.common().undo(), [self = QPointer(this), id = replaced_->id] {
                           if (self)
                               self->putBack(id);
                       }};
}

void RulesNotifier::putBack(quint64 id) {
    if (!replaced_ || replaced_->id != id)
        return;
    // Taken out and cleared before any work, so a second press finds nothing to do.
    const Replaced before = std::move(*replaced_);
    replaced_.reset();
    try {
        if (!before.hadFile) {
            dropFile();
            return;
        }
        // The region may have changed meanwhile: the built-in rules follow it as after any change.
        auto [rules, keys] = merged(before.rules, before.keys, ref().read(ConfigOptions::region));
        // The old keys return with the rules, so an editor opened before the replacement finds its
        // rule again.
        setAndWrite(std::move(rules), std::move(keys));
    } catch (...) {
        // This runs from a toast's button, so the error ends here with a log entry and another
        // toast and is not passed on.
        const auto error = platform::Error::current();
        loggy().warning(QStringLiteral("error putting the route rules back"), error, error.stackTrace);
        const auto failed = [](const Translations& t) {
            return t.pages().settings().routing().routeRule().options().undoFailed();
        };
        reported_task::toastNow(this, reported_task::Toast::error, failed);
    }
}

void RulesNotifier::setAndWrite(QList<config::Rule> rules, Keys keys) {
    // The keys change first: listeners of the new list may already look rules up by key.
    keys_ = std::move(keys);
    setState(RouteRuleList{std::move(rules)});
    // Comes last because updateFile() serializes the state just set. If writing fails, the
    // exception leaves with the new list already in memory.
    updateFile();
}

void RulesNotifier::updateFile() const {
    const auto routeRule = [this] {
        config::RouteRule message;
        for (const auto& rule : state().rules)
            *message.add_rules() = rule;
        return message;
    }();
    const std::string bytes = routeRule.SerializeAsString();
    // The folder may not exist before the first write.
    if (!QDir().mkpath(QFileInfo(file_).absolutePath()))
        throw std::runtime_error("could not create the folder of " + file_.toStdString());
    const QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
    // The whole list is written each time, and atomically, so an interrupted write does not leave
    // half a file. A returned value is the error text.
    if (const auto failure = platform::writeFileAtomically(file_, view))
        throw std::runtime_error("could not write " + file_.toStdString() + ": " + failure->toStdString());
}

const platform::NotifierProvider<RulesNotifier> rulesNotifierProvider{"rulesNotifierProvider",
                                                                      platform::Lifetime::autoDispose()};
