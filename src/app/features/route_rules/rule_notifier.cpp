/*
 * Holds a rule under edit apart from the store until it is saved. RuleNotifier copies the rule
 * once and remembers the store's key for it; saving and the check for edits use that key to find
 * where the rule stands now. GenericListNotifier edits one list field and passes each accepted
 * change to the working copy, not to the store. The edited flag is worked out again when the
 * working copy or the store changes.
 */
#include "features/route_rules/rule_notifier.h"

#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "gen/translations.h"

#include <QRandomGenerator>

namespace {

// The rule without its position: an editor compares content, the store decides the place.
config::Rule placeless(config::Rule rule) {
    rule.clear_list_order();
    return rule;
}

} // namespace

WorkingRule RuleNotifier::build(platform::Ref& ref) {
    if (!id_.orderId) {
        const auto loaded = ref.read(translationsProvider);
        // The texts may not be loaded yet; default-constructed Translations then supply the title,
        // so the build does not have to wait.
        const auto* texts = loaded.valueOrNull();
        const QString title = texts && *texts ? (*texts)->pages().settings().routing().routeRule().rule().title()
                                              : Translations().pages().settings().routing().routeRule().rule().title();
        config::Rule rule;
        rule.set_outbound(config::direct);
        rule.set_network(config::all);
        // The upper bound is exclusive: the number lies between 1000 and 9999 and has four digits.
        const QString name = title + QLatin1Char(' ') + QString::number(QRandomGenerator::global()->bounded(1000, 10000));
        rule.set_name(name.toStdString());
        return {rule};
    }
    // The store stays alive (and its keys valid) while the rule is edited; it is read once, not followed.
    ref.listen(rulesNotifierProvider, [](const RouteRuleList&) {});
    const auto& store = ref.notifier(rulesNotifierProvider);
    // A negative order is refused before the cast, which would turn -1 into 4294967295.
    key_ = *id_.orderId >= 0 ? store.keyOf(static_cast<quint32>(*id_.orderId)) : std::nullopt;
    const auto index = key_ ? store.indexOfKey(*key_) : std::nullopt;
    if (!index)
        throw std::out_of_range("no rule has list order " + std::to_string(*id_.orderId));
    opened_ = ref.read(rulesNotifierProvider).rules.at(*index);
    return {opened_};
}

// Looks the rule up by key at its present index. The result is empty for a new rule, and also once
// the rule was deleted or an import gave the list fresh keys.
std::optional<config::Rule> RuleNotifier::storedNow() const {
    if (!key_)
        return std::nullopt;
    const auto& store = ref().notifier(rulesNotifierProvider);
    const auto index = store.indexOfKey(*key_);
    if (!index)
        return std::nullopt;
    return store.state().rules.at(*index);
}

void RuleNotifier::update(const RuleFieldValue& value, RuleEnum field) {
    setState({rule_fields::with(state().rule, field, value)});
}

bool RuleNotifier::save() {
    auto& store = ref().notifier(rulesNotifierProvider);
    if (!isStored()) {
        store.addRule(state().rule);
        return true;
    }
    // The index is looked up at the moment of saving. A rule opened at order 3 and since moved to
    // the top gets list order 0 here, and updateRule(), which searches by list order, then
    // replaces that same rule.
    const auto index = key_ ? store.indexOfKey(*key_) : std::nullopt;
    if (!index)
        return false;
    auto rule = state().rule;
    rule.set_list_order(static_cast<quint32>(*index));
    // The working copy takes the rule's present place first, so it reads as saved once the store has it.
    setState({rule});
    store.updateRule(rule);
    return true;
}

bool RuleNotifier::isEdited() const {
    if (!isStored())
        return true;
    // Both sides lose their list order before the comparison, so a mere reorder in the store does
    // not count as an edit.
    const auto stored = storedNow();
    return !rule_fields::same(placeless(state().rule), placeless(stored ? *stored : opened_));
}

// --- GenericListNotifier ---

QStringList GenericListNotifier::build(platform::Ref& ref) {
    // The working copy lives as long as one of its editors does.
    ref.listen(ruleNotifierProvider(id_.rule), [](const WorkingRule&) {});
    // Read once and not watched: save() below sets this list and the working copy together, so
    // changes made here need no rebuild.
    return rule_fields::textList(ref.read(ruleNotifierProvider(id_.rule)).rule, id_.field);
}

// An empty value is refused silently, a duplicate with a toast. The comparison is exact, so values
// that differ in case or spaces count as different.
bool GenericListNotifier::isValid(const QString& value) {
    if (value.isEmpty())
        return false;
    if (state().contains(value)) {
        ref().read(inAppNotificationControllerProvider)->showErrorToast(QStringLiteral("Value is exist"));
        return false;
    }
    return true;
}

void GenericListNotifier::add(const QString& value) {
    if (!isValid(value))
        return;
    save(state() + QStringList{value});
}

void GenericListNotifier::update(int index, const QString& value) {
    // The index is checked before the value, so a wrong index throws without a toast being shown
    // first.
    if (index < 0 || index >= state().size())
        throw std::out_of_range("no value at the index");
    if (!isValid(value))
        return;
    auto values = state();
    values[index] = value;
    save(std::move(values));
}

void GenericListNotifier::remove(int index) {
    if (index < 0 || index >= state().size())
        throw std::out_of_range("no value at the index");
    auto values = state();
    values.removeAt(index);
    save(std::move(values));
}

void GenericListNotifier::reset() {
    save({});
}

void GenericListNotifier::save(QStringList values) {
    // This list changes first, then the same values replace the whole field in the working copy.
    // The store sees them when RuleNotifier::save() runs.
    setState(values);
    ref().notifier(ruleNotifierProvider(id_.rule)).update(values, id_.field);
}

const platform::Family<platform::NotifierProvider<RuleNotifier>, RuleId> ruleNotifierProvider{
    "ruleNotifierProvider", platform::Lifetime::autoDispose(),
    [](RuleId id) { return std::make_unique<RuleNotifier>(id); }};

const platform::Family<platform::Provider<bool>, RuleId> isRuleEditedProvider{
    "isRuleEditedProvider", platform::Lifetime::autoDispose(), [](platform::Ref& ref, RuleId id) {
        if (!id.orderId)
            return true;
        // The two watches are there for their dependencies only. isEdited() reads the working copy
        // and the store itself, and without the watches the flag would keep its first value.
        ref.watch(ruleNotifierProvider(id));
        ref.watch(rulesNotifierProvider);
        return ref.notifier(ruleNotifierProvider(id)).isEdited();
    }};

const platform::Family<platform::NotifierProvider<GenericListNotifier>, RuleFieldId> genericListNotifierProvider{
    "genericListNotifierProvider", platform::Lifetime::autoDispose(),
    [](RuleFieldId id) { return std::make_unique<GenericListNotifier>(id); }};
