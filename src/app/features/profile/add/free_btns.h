#pragma once

#include "async/subscription.h"
#include "features/profile/model/free_profile.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <vector>

namespace platform {
class ProviderContainer;
}
class QLabel;
class QStackedWidget;
class ProgressRing;

// The entries of the free-profile list in display order, with the texts of the app's language.
class FreeProfilesListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { tagsRole = Qt::UserRole + 1, badgesRole };

    using QAbstractListModel::QAbstractListModel;

    void setProfiles(QList<FreeProfile> profiles, QString language);
    const FreeProfile& profileAt(int row) const { return profiles_.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    // Display: the title; tagsRole: the tags joined by " · "; badgesRole: the features (as ints) in badge order.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<FreeProfile> profiles_;
    QString language_;
};

// Paints one entry (`FreeBtn`): a rounded outlined panel with the title and the feature badges (`Feature`: a small
// glyph, a gap of 4 and the label in the primary colour) on top, and the tags at the bottom's trailing end as a
// one-line marquee.
class FreeBtnDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct BadgeTexts {
        QString warp, psiphon, fragment;
    };
    FreeBtnDelegate(BadgeTexts texts, QObject* parent);

    // Milliseconds since the marquee started; 0 keeps every tag line at its start.
    void setMarqueeTime(qint64 ms) { marqueeMs_ = ms; }
    // How far an entry's tags overflow a tile of that width (0 when they fit).
    double tagsOverflow(const QModelIndex& index, const QFont& font, int tileWidth) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    BadgeTexts texts_;
    qint64 marqueeMs_ = 0;
};

// The grid of entries: no scroll bars (the wheel and the keyboard scroll it), a click, Enter or Space taps an entry.
class FreeBtnsView final : public QAbstractItemView {
    Q_OBJECT
public:
    explicit FreeBtnsView(QWidget* parent = nullptr);

    int columnCount() const;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

Q_SIGNALS:
    void tapped(int row);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void reset() override;

private:
    // The tile in the viewport's coordinates.
    QRect tileAt(int row) const;
    // The marquee's frames run only while a tag line overflows and the grid is shown.
    void followMarquee();

    QTimer frame_;
    QElapsedTimer marquee_;
};

// The list of free profiles on the add-profile sheet: a progress ring while the list loads, "Failed to load" when it
// cannot, a note when no entry is for the region setting, else the grid of entries.
class FreeBtns final : public QWidget {
    Q_OBJECT
public:
    explicit FreeBtns(platform::ProviderContainer& container, QWidget* parent = nullptr);

    FreeBtnsView* view() const { return view_; }
    FreeProfilesListModel* model() const { return model_; }

private:
    void follow();
    void showMessage(const QString& text);

    platform::ProviderContainer& container_;
    QStackedWidget* faces_;
    ProgressRing* ring_;
    QLabel* message_;
    FreeBtnsView* view_;
    FreeProfilesListModel* model_;
    std::vector<platform::Subscription> subscriptions_;
};
