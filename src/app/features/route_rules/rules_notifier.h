#pragma once

#include "core/logger/logger.h"
#include "core/preferences/preference_enums.h"
#include "features/route_rules/route_rule_list.h"
#include "state/providers.h"

#include "core/notification/notification_type.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

#include <optional>

class Translations;

// The route-rule store: the rule list in memory, kept in "route_rule.proto" of the base directory. Every change
// sets the new list, then writes the whole file (an atomic, synced write, synchronously, so writes never overlap and the last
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
    // Deletes the file and falls back to the built-in rules, then toasts with an undo that puts the list and its
    // file back (so does every import that replaces the list); does nothing without a file. A failure is logged
    // and thrown.
    void resetRules();

    // The given rules with the built-in rules merged in for the current region, renumbered.
    RouteRuleList withBuiltins(const QList<config::Rule>& rules) const;

    // Import, export and sharing of the whole list. Each answers whether it exported or imported; failures are
    // logged and toasted (importRules, which the clipboard and link imports end in, passes its errors on).
    QCoro::Task<bool> saveRulesAsJsonFile();
    QCoro::Task<bool> exportJsonToClipboard();
    QCoro::Task<bool> importRulesFromJsonFile();
    QCoro::Task<bool> importRulesFromClipboard();
    // Asks first: rules decide where traffic goes.
    QCoro::Task<bool> importRulesFromDeepLink(QString payload);
    QCoro::Task<bool> importRules(QString payload);

    // A key that names a rule for as long as the store lives, whatever renumbering happens: rule editors hold it so
    // an import or a reorder under an open editor cannot make it save over another rule.
    std::optional<quint64> keyOf(quint32 orderId) const;
    // The rule's current position; none once it is gone.
    std::optional<qsizetype> indexOfKey(quint64 key) const;

private:
    using Keys = QList<quint64>;
    // The list before a reset or an import replaced it, and whether its file existed then.
    struct Replaced {
        quint64 id = 0;
        bool hadFile = false;
        QList<config::Rule> rules;
        Keys keys;
    };
    std::pair<QList<config::Rule>, Keys> merged(const QList<config::Rule>& rules, Keys keys, Region region) const;
    QList<config::Rule> readFile() const;
    Keys freshKeys(qsizetype count);
    void setAndWrite(QList<config::Rule> rules, Keys keys);
    // Replaces the whole list by imported rules (the built-in rules merged back in) and writes it.
    void replaceAll(const QList<config::Rule>& rules);
    // Deletes the file; the built-in rules alone are the list.
    void dropFile();
    void rememberReplaced();
    // The undo of the last replacement, for its toast.
    std::optional<ToastAction> undoAction(const Translations& t);
    // Puts back what replacement `id` replaced, unless a newer one came since; a failure is logged and toasted.
    void putBack(quint64 id);
    void updateFile() const;
    QCoro::Task<bool> reported(std::function<QCoro::Task<bool>()> work, QString warning,
                               QString (*success)(const Translations&), QString (*failure)(const Translations&));

    QString file_;
    Keys keys_;
    mutable quint64 nextKey_ = 1;
    std::optional<Replaced> replaced_;
    quint64 nextReplacedId_ = 1;
};

// Auto-disposed; the option-set builder follows it for as long as options are built.
extern const platform::NotifierProvider<RulesNotifier> rulesNotifierProvider;
