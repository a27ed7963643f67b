#pragma once

#include "core/logger/logger.h"
#include "features/route_rules/route_rule_list.h"
#include "state/providers.h"

#include <QString>

// The route-rule store: the rule list in memory, kept in "route_rule.proto" of the base directory. Every change
// sets the new list, then writes the whole file (QSaveFile, synchronously, so writes never overlap and the last
// change is the one on disk). A write that fails throws to the caller; the new list stays in memory.
class RulesNotifier : public platform::Notifier<RouteRuleList>, private AppLogger {
public:
    RulesNotifier();

    RouteRuleList build(platform::Ref& ref) override;

    const QString& file() const { return file_; }

    // newIndex counts positions as they were before the move.
    void reorder(int oldIndex, int newIndex);
    // Switched on and put first.
    void addRule(config::Rule rule);
    // Replaces the rule with the same list_order; nothing happens when there is none.
    void updateRule(const config::Rule& rule);
    // Throws std::out_of_range when no rule has orderId.
    void updateEnabled(bool enabled, quint32 orderId);
    void deleteRule(quint32 orderId);
    // Inserts a switched-off copy after the rule; answers the copy's list_order (orderId when there is no such rule).
    quint32 duplicateRule(quint32 orderId);
    // Deletes the file and falls back to the built-in rules; does nothing without a file.
    void resetRules();

    // The given rules with the built-in rules merged in for the current region, renumbered.
    RouteRuleList withBuiltins(const QList<config::Rule>& rules) const;

private:
    RouteRuleList withBuiltins(const QList<config::Rule>& rules, const platform::Ref& ref) const;
    QList<config::Rule> readFile() const;
    void setAndWrite(QList<config::Rule> rules);
    void updateFile() const;

    QString file_;
};

// Auto-disposed; the option-set builder follows it for as long as options are built.
inline const platform::NotifierProvider<RulesNotifier> rulesNotifierProvider{"rulesNotifierProvider",
                                                                             platform::Lifetime::autoDispose()};
