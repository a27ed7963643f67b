#pragma once

#include "core/preferences/preference_enums.h"
#include "features/route_rules/widget/rule_chips.h"
#include "route_rule.pb.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <memory>

class Translations;

namespace platform {
class ProviderContainer;
}

// Where the parts of a rule tile sit in a row of the given rectangle (pure, so tests check it with numbers).
struct RuleTileGeometry {
    QRect handle, lock, icon, title, subtitle, toggle, chips;

    static constexpr int topHeight = 64;
    static int height(bool hasChips) { return hasChips ? topHeight + rule_chips::stripHeight + 8 : topHeight; }
    static RuleTileGeometry of(const QRect& row, bool builtin, bool rtl);
};

// The rules of the store, one row each. Changes of the same rules are told row by row.
class RuleListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Roles { BuiltinRole = Qt::UserRole + 1, EnabledRole };

    RuleListModel(std::shared_ptr<const Translations> texts, QObject* parent = nullptr);
    void setRules(const QList<config::Rule>& rules, Region region);
    const config::Rule& rule(int row) const { return rules_.at(row); }
    QList<ChipText> chipsOf(int row) const;
    QString subtitleOf(int row) const;
    QString outboundLabelOf(int row) const;
    // The height of all rows.
    int contentHeight() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

Q_SIGNALS:
    // newIndex counts positions as they were before the move.
    void reorderRequested(int oldIndex, int newIndex);

private:
    std::shared_ptr<const Translations> texts_;
    QHash<QString, QString> labels_;
    QList<config::Rule> rules_;
    Region region_ = Region::other;
};

// Paints a rule: drag handle (and a lock for a built-in rule), the outbound's icon and label in its colour, the
// name, a switch, and the chips of what it matches.
class RuleTileDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void toggleRequested(int row);
};

// The reorderable rule list: a click opens a rule, the switch turns it on or off, right click (or the menu key)
// opens its actions. Keyboard: Enter opens, Space switches, Ctrl+Up/Down moves, Delete deletes.
class RuleListView final : public QListView {
    Q_OBJECT

public:
    RuleListView(platform::ProviderContainer& container, RuleListModel* model, QWidget* parent = nullptr);

    void openRule(int row);
    void toggle(int row);
    // The actions menu (duplicate; delete for a rule that is not built-in) at a global position.
    void showActions(int row, const QPoint& globalPosition);
    void handleDuplicate(int row);
    void handleDelete(int row);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void reorder(int from, int to);

    platform::ProviderContainer& container_;
    RuleListModel* model_;
};
