#pragma once

#include "features/route_rules/rule_notifier.h"
#include "features/settings/widget/option_page.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

class QCheckBox;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;

// The values of one list field, one row each.
class GenericListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;
    void setValues(const QStringList& values);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QStringList values_;
};

// A value, read left to right and cut with an ellipsis, and a trailing minus button.
class GenericListTile final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int rowHeight = 48;
    // Where the minus button sits in a row.
    static QRect removeButton(const QRect& row, bool rtl);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void removeRequested(int row);
};

// Adds, edits and removes the values of one list field of the rule being edited.
class GenericListPage final : public OptionPage {
    Q_OBJECT

public:
    GenericListPage(platform::ProviderContainer& container, RuleFieldId id, QWidget* parent = nullptr);

    QListView* list() const { return list_; }
    QToolButton* clearButton() const { return clear_; }
    QPushButton* addButton() const { return add_; }
    void addNewValue();
    void editValue(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showValues(const QStringList& values);
    GenericListNotifier& notifier() const;

    RuleFieldId id_;
    GenericListModel* model_;
    QListView* list_;
    QToolButton* clear_;
    QPushButton* add_;
};

// Picks package names among the installed applications. There is no lookup of installed applications on this
// platform, so the rows are the package names the rule already holds.
class PackageNamesPage final : public OptionPage {
    Q_OBJECT

public:
    PackageNamesPage(platform::ProviderContainer& container, RuleId id, QWidget* parent = nullptr);
    QList<QCheckBox*> rows() const;
    QLineEdit* searchField() const { return search_; }

private:
    void setSelection(const QStringList& selection);
    void filter();

    RuleId id_;
    QStringList opening_;
    QWidget* rowsBox_;
    QLineEdit* search_;
};
