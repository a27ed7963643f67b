#pragma once

#include "async/subscription.h"
#include "core/theme/app_icons.h"
#include "core/router/dialog/keep_top_dialog_args.h"
#include "features/proxy/keep_top/keep_tags_model.h"
#include "state/providers.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QStyledItemDelegate>

#include <memory>
#include <vector>

class KeepTagsRuns;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;
class QWidget;
class Translations;
class WrapRowLayout;

// The rows of the hand-picking list: one per shown tag.
class KeepTagsListModel final : public QAbstractListModel {
public:
    enum Role { tagRole = Qt::UserRole + 1, chosenRole, asleepRole, pingingRole, loadedRole, delayRole, typeRole };

    KeepTagsListModel(const KeepTagsModel& model, std::function<bool(const QString&)> beingPinged, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Follows the model's shown list: a reset when the tags changed, else every row's data.
    void refresh();

private:
    const KeepTagsModel& model_;
    std::function<bool(const QString&)> beingPinged_;
    QStringList tags_;
};

// Paints one pick row: the name and protocol, the delay in its colour (or a wait mark while pinged), the check
// badge of a chosen row, asleep rows dimmed.
class KeepTagsRowDelegate final : public QStyledItemDelegate {
public:
    static constexpr int rowHeight = 72;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The hand-picking dialog: filters, counts, sorts and chooses a profile's proxies and tests them in the core.
class KeepTagsDialog final : public QDialog {
public:
    KeepTagsDialog(const KeepTagsDialogArgs& args, platform::ProviderContainer& container, QWidget* parent = nullptr);
    ~KeepTagsDialog() override;

    KeepTagsModel& model() { return model_; }
    KeepTagsRuns& runs() { return *runs_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildHeader(class QVBoxLayout* column);
    void buildFilters(class QVBoxLayout* column);
    void buildList(class QVBoxLayout* column);
    void buildTray(class QVBoxLayout* column);
    void rebuild();
    void refreshFilters();
    void refreshTray();
    void placeFloatingButtons();
    QWidget* facetButton(const QString& title, const QString& anyLabel, Glyph glyph,
                         const std::vector<FacetOption>& options, const QStringList& selected, bool searchable,
                         std::function<void(QStringList)> onChange);
    QString countryLabel(const QString& key) const;

    platform::ProviderContainer& container_;
    KeepTagsDialogArgs args_;
    std::shared_ptr<const Translations> texts_;
    KeepTagsModel model_;
    KeepTagsRuns* runs_ = nullptr;
    bool confirmed_ = false;
    std::vector<platform::Subscription> subscriptions_;
    QString regionSearch_;

    QLabel* countPill_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* sortButton_ = nullptr;
    QWidget* filterRow_ = nullptr;
    WrapRowLayout* filterLayout_ = nullptr;
    QPushButton* selectAll_ = nullptr;
    QPushButton* fastest_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* shownCount_ = nullptr;
    QFrame* banner_ = nullptr;
    QLabel* bannerText_ = nullptr;
    QFrame* connectCard_ = nullptr;
    QWidget* connectAction_ = nullptr;
    QWidget* connecting_ = nullptr;
    QWidget* listArea_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* noMatch_ = nullptr;
    KeepTagsListModel* rows_ = nullptr;
    QToolButton* speedButton_ = nullptr;
    QToolButton* pingButton_ = nullptr;
    QFrame* tray_ = nullptr;
    QLabel* trayTitle_ = nullptr;
    QLabel* trayHint_ = nullptr;
    QWidget* trayStrip_ = nullptr;
    QPushButton* confirm_ = nullptr;
};
