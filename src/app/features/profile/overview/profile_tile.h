#pragma once

#include "features/profile/overview/profile_tile_layout.h"
#include "features/profile/overview/profiles_model.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace platform {
class ProviderContainer;
}
class Spin;
class Transition;
class Translations;

// Paints one profile as a card: the action area (menu, update progress or result), the name with its pin mark and,
// for a subscription, the usage bar and the used and remaining texts. Rows take no widgets of their own.
class ProfileTileDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    struct Context {
        std::function<std::shared_ptr<const Translations>()> texts;
        std::function<QDateTime()> now;
    };

    ProfileTileDelegate(Context context, QListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The tile's parts for a row of the view.
    profile_tile::Layout layoutOf(const QRect& row, const QModelIndex& index) const;
    // The spinner's turn, in degrees (counter-clockwise turns are negative).
    void setSpinnerAngle(qreal degrees) { spinnerAngle_ = degrees; }
    // A row's action area on its way from another update state: where it came from and how far (1: arrived).
    struct ActionSwitch {
        TileUpdate from = TileUpdate::none;
        double progress = 1;
    };
    void setActionSwitches(std::function<ActionSwitch(const QString& id)> switches) { switches_ = std::move(switches); }

private:
    int titleLines(const QModelIndex& index) const;

    Context context_;
    QPointer<QListView> view_;
    // The title font's metrics, made again only when the font changes.
    mutable QFont metricsFont_;
    mutable std::optional<QFontMetricsF> metrics_;
    qreal spinnerAngle_ = 0;
    std::function<ActionSwitch(const QString& id)> switches_;
};

// The list of tiles: a click on the action area asks for the menu, a click on the body (or Enter) selects; the
// Menu key or Shift+F10 opens the current row's menu. The sync mark of an updating row turns backwards once a
// second while the list is shown; a row's action area switches between the menu and the update states over 300 ms.
// Both run on the injected clock, repaint only their rows, and stand still with "reduce animations".
class ProfilesListView final : public QListView {
    Q_OBJECT

public:
    explicit ProfilesListView(platform::ProviderContainer& container, QWidget* parent = nullptr);
    ~ProfilesListView() override;

    void setTileDelegate(ProfileTileDelegate* delegate);
    ProfilesModel* profilesModel() const;
    ProfileTileDelegate::ActionSwitch actionSwitchOf(const QString& id) const;
    bool spinning() const;

Q_SIGNALS:
    void menuRequested(int row, QPoint globalPosition);
    void selectRequested(int row);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    void followUpdates();
    void switchAction(const QString& id, TileUpdate from, TileUpdate to);
    void repaintRowOf(const QString& id);
    bool heightsUnchanged(int first, int last) const;

    platform::ProviderContainer& container_;
    ProfileTileDelegate* delegate_ = nullptr;
    Spin* spinner_ = nullptr;
    struct Switching {
        TileUpdate from;
        Transition* progress;
    };
    std::unordered_map<QString, Switching> switches_;
    int checksThisTurn_ = 0;
};
