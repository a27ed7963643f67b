#pragma once

#include "core/preferences/preference_enums.h"
#include "features/settings/widget/option_page.h"

#include <QCoro/QCoroTask>

#include <QAbstractListModel>
#include <QList>

#include <functional>
#include <optional>

class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class RegionFlag;
class RouteRulesModel;

// A row that picks one value from a drop-down menu, with an optional help button and a description of the value
// that shows for 8 seconds after each change.
class MenuOptionRow final : public QWidget {
    Q_OBJECT

public:
    struct Spec {
        QString title;
        QString helpTitle;
        QString helpText;
        QStringList labels;
        QStringList descriptions;
        // Answers whether the change to the index may go on; none: always.
        std::function<QCoro::Task<bool>(int)> confirm;
        std::function<void(int)> onSelected;
    };
    MenuOptionRow(platform::ProviderContainer& container, Spec spec, QWidget* parent = nullptr);

    void setCurrent(int index);
    int current() const { return current_; }
    // What a pick from the menu does: asks, then stores and shows the description.
    void choose(int index);
    QMenu* menu() const { return menu_; }
    QString description() const;
    bool showsDescription() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCoro::Task<void> choosing(int index);

    platform::ProviderContainer& container_;
    Spec spec_;
    int current_ = -1;
    QLabel* subtitle_;
    QToolButton* dropDown_;
    QMenu* menu_;
    QTimer* recentlyChanged_;
};

// The region selector of the app bar: flag, "Region" and a drop-down arrow; the menu lists the eight regions.
class RegionChip final : public QWidget {
    Q_OBJECT

public:
    explicit RegionChip(platform::ProviderContainer& container, QWidget* parent = nullptr);
    QMenu* menu() const { return menu_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void show(Region region);

    platform::ProviderContainer& container_;
    RegionFlag* flag_;
    QMenu* menu_;
    platform::Subscription subscription_;
};

// The user's route rules in order; a drop asks for a reorder (the list then follows the store).
class RouteRulesModel final : public QAbstractListModel {
    Q_OBJECT

public:
    explicit RouteRulesModel(std::shared_ptr<const Translations> texts, QObject* parent = nullptr);
    void setRules(QList<QPair<QString, QString>> rules);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

Q_SIGNALS:
    void reorderRequested(int oldIndex, int newIndex);

private:
    std::shared_ptr<const Translations> texts_;
    QList<QPair<QString, QString>> rules_;
};

// The routing settings: region, the pinned options and the ordered route rules.
class RoutingOptionsPage final : public OptionPage {
    Q_OBJECT

public:
    RoutingOptionsPage(platform::ProviderContainer& container, std::optional<QString> routeRule,
                       QWidget* parent = nullptr);

    RouteRulesModel* rules() const { return model_; }
    QListView* list() const { return list_; }
    QMenu* rulesMenu() const { return menu_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void addPinnedOptions();

    RouteRulesModel* model_;
    QListView* list_;
    QMenu* menu_;
    QPushButton* add_ = nullptr;
};
