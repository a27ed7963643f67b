#pragma once

#include "features/profile/overview/profile_tile_layout.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>

class ProfilesModel;
class QVariantAnimation;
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

private:
    int titleLines(const QModelIndex& index) const;

    Context context_;
    QPointer<QListView> view_;
    // The title font's metrics, made again only when the font changes.
    mutable QFont metricsFont_;
    mutable std::optional<QFontMetricsF> metrics_;
    qreal spinnerAngle_ = 0;
};

// The list of tiles: a click on the action area asks for the menu, a click on the body (or Enter) selects; the
// Menu key or Shift+F10 opens the current row's menu.
class ProfilesListView final : public QListView {
    Q_OBJECT

public:
    explicit ProfilesListView(QWidget* parent = nullptr);

    void setTileDelegate(ProfileTileDelegate* delegate);
    ProfilesModel* profilesModel() const;

Q_SIGNALS:
    void menuRequested(int row, QPoint globalPosition);
    void selectRequested(int row);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    void followUpdates();
    bool heightsUnchanged(int first, int last) const;

    ProfileTileDelegate* delegate_ = nullptr;
    QVariantAnimation* spinner_ = nullptr;
    int checksThisTurn_ = 0;
};
