#pragma once

#include "core/preferences/preference_enums.h"
#include "features/settings/widget/option_page.h"

#include <QCoro/QCoroTask>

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
class RuleListModel;
class RuleListView;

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
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> choosing(int index);
    void mirrorDropDown();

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

// The routing settings: region, the pinned options and the ordered route rules.
class RoutingOptionsPage final : public OptionPage {
    Q_OBJECT

public:
    RoutingOptionsPage(platform::ProviderContainer& container, std::optional<QString> routeRule,
                       QWidget* parent = nullptr);

    RuleListModel* rules() const { return model_; }
    RuleListView* list() const { return list_; }
    QMenu* rulesMenu() const { return menu_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build() override;
    void addPinnedOptions();
    void addRulesMenu();
    void placeAddButton();

    RuleListModel* model_ = nullptr;
    RuleListView* list_ = nullptr;
    QMenu* menu_ = nullptr;
    QPushButton* add_ = nullptr;
};
