#pragma once

#include "async/subscription.h"
#include "core/preferences/preference_enums.h"
#include "features/app_based_routing/data/installed_apps.h"
#include "features/app_based_routing/model/pkg_flag.h"
#include "state/async_value.h"
#include "state/providers.h"

#include <QAbstractListModel>
#include <QIcon>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class AppList;

// The listed apps with their marks; the order is set by the page, the marks follow the table row by row.
class AppListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { PackageRole = Qt::UserRole + 1, AutoRole };

    explicit AppListModel(QObject* parent = nullptr);
    void setApps(QList<AppPackageInfo> apps, const AppPkgFlags& flags);
    // New marks: only the rows whose mark changed are repainted.
    void setFlags(const AppPkgFlags& flags);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<AppPackageInfo> apps_;
    QList<QIcon> icons_;
    AppPkgFlags flags_;
};

// A row: the three-state mark, the name (with "Auto" for an automatic pick), the package name and the icon.
class AppRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    AppRowDelegate(QString autoTag, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QString autoTag_;
};

// The per-app routing page: the installed apps with their marks, search, restoring removed automatic picks, the
// backup menu and the invitation to share changes. This platform lists no installed apps, so the list stays
// empty while the menu still imports, exports and clears the stored marks.
class AppListPage final : public QWidget {
    Q_OBJECT

public:
    explicit AppListPage(platform::ProviderContainer& container, QWidget* parent = nullptr);
    ~AppListPage() override;

    QString title() const;
    QMenu* optionsMenu() const { return menu_; }
    QListView* list() const { return list_; }
    AppListModel* model() const { return model_; }
    QPushButton* restoreChip() const { return restore_; }
    QWidget* shareBar() const { return shareBar_; }
    // The word that this platform lists no applications (shown once the listing came back empty).
    QLabel* noAppsNote() const { return noAppsNote_; }
    bool isLoading() const;
    void setSearching(bool searching);
    void setSearchText(const QString& text);
    void setHideSystemApps(bool hide);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void followMode(std::optional<AppProxyMode> mode);
    void onFlags(const platform::AsyncValue<AppPkgFlags>& value);
    void recompute();
    void refreshChrome();
    void toggle(const QString& package);
    QCoro::Task<void> restoreRemoved();
    QCoro::Task<void> confirmThenImport(bool fromClipboard);
    std::shared_ptr<AppList> actions() const;
    void placeFloatingButton();

    platform::ProviderContainer& container_;
    std::optional<AppProxyMode> mode_;
    std::optional<AppPkgFlags> flags_;
    std::optional<QList<AppPackageInfo>> apps_[2];
    bool hideSystem_ = false;
    bool searching_ = false;
    QString search_;
    QLabel* title_;
    QLineEdit* searchField_;
    QToolButton* leading_;
    QToolButton* searchButton_;
    QToolButton* menuButton_;
    QMenu* menu_;
    QPushButton* hideSystemChip_;
    QPushButton* restore_;
    QStackedWidget* body_;
    QListView* list_;
    QLabel* noAppsNote_ = nullptr;
    AppListModel* model_;
    QToolButton* toTop_;
    QWidget* shareBar_;
    QLabel* shareSummary_;
    platform::Subscription flagsSubscription_;
    std::vector<platform::Subscription> subscriptions_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
