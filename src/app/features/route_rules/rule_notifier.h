#pragma once

#include "features/route_rules/rule_enum.h"
#include "features/route_rules/rules_notifier.h"
#include "state/providers.h"

#include <QStringList>

#include <optional>

// Names the rule being edited: its list order when the editor opened, none for a new rule.
struct RuleId {
    std::optional<int> orderId;

    bool operator==(const RuleId&) const = default;
    QString toString() const { return orderId ? QString::number(*orderId) : QStringLiteral("new"); }
    friend size_t qHash(const RuleId& id, size_t seed = 0) {
        return qHashMulti(seed, id.orderId.has_value(), id.orderId.value_or(0));
    }
};

// One list field of the rule being edited.
struct RuleFieldId {
    RuleId rule;
    RuleEnum field;

    bool operator==(const RuleFieldId&) const = default;
    QString toString() const { return rule.toString() + QLatin1Char(',') + enumName(field); }
    friend size_t qHash(const RuleFieldId& id, size_t seed = 0) {
        return qHashMulti(seed, id.rule, static_cast<int>(id.field));
    }
};

// The working copy of a rule, apart from the store until it is saved.
struct WorkingRule {
    config::Rule rule;

    bool operator==(const WorkingRule& other) const { return rule_fields::same(rule, other.rule); }
    QString toString() const { return QString::fromStdString(rule.ShortDebugString()); }
};

// The working copy of one rule. A stored rule is copied once when the editor opens and is followed by the store's
// key for it, not by its position: an import or a reorder while the editor is open cannot make it save over
// another rule.
class RuleNotifier : public platform::Notifier<WorkingRule> {
public:
    explicit RuleNotifier(RuleId id) : id_(id) {}

    // A new rule: outbound direct, network all, named "Rule" and four random digits. A stored rule: a copy of it;
    // fails when no rule has that order.
    WorkingRule build(platform::Ref& ref) override;

    void update(const RuleFieldValue& value, RuleEnum field);
    // Stores the working copy: in place of the rule it was opened from, or first for a new rule. False, with
    // nothing written, when the rule it was opened from is gone.
    bool save();
    // Whether the working copy differs from the stored rule (from the rule as opened, once that is gone). A new
    // rule always counts as edited.
    bool isEdited() const;
    bool isStored() const { return id_.orderId.has_value(); }

private:
    std::optional<config::Rule> storedNow() const;

    RuleId id_;
    std::optional<quint64> key_;
    config::Rule opened_;
};

extern const platform::Family<platform::NotifierProvider<RuleNotifier>, RuleId> ruleNotifierProvider;

// Whether the working copy of the rule has unsaved edits; follows the working copy and the store.
extern const platform::Family<platform::Provider<bool>, RuleId> isRuleEditedProvider;

// The values of one list field of the working copy; every change goes straight into the working copy.
class GenericListNotifier : public platform::Notifier<QStringList> {
public:
    explicit GenericListNotifier(RuleFieldId id) : id_(id) {}

    QStringList build(platform::Ref& ref) override;

    // A value the list already holds is refused with the toast "Value is exist".
    void add(const QString& value);
    void update(int index, const QString& value);
    void remove(int index);
    void reset();

private:
    bool isValid(const QString& value);
    void save(QStringList values);

    RuleFieldId id_;
};

extern const platform::Family<platform::NotifierProvider<GenericListNotifier>, RuleFieldId> genericListNotifierProvider;
