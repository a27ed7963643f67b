#pragma once

#include "async/subscription.h"
#include "features/proxy/model/proxy_list_model.h"
#include "features/proxy/widget/proxy_tile_delegate.h"

#include <QEasingCurve>
#include <QHash>
#include <QPointer>

#include <chrono>
#include <functional>

namespace platform {
class Clock;
class ProviderContainer;
}
class KeepTagsModel;
class ProxyGridView;
class Transition;

// The hand-picking list's rows as proxy tiles: one per shown tag, its outbound as a pick row shows it (an asleep
// tag's placeholder), chosen tags as selected, the tags of the running delay test as pinging.
class KeepTagsTileList final : public ProxyListModel {
public:
    // Beyond the tile's roles: the tag is asleep (not loaded by the running core).
    enum { AsleepRole = Qt::UserRole + 30 };

    KeepTagsTileList(const KeepTagsModel& model, std::function<bool(const QString&)> beingPinged, QObject* parent);

    // Follows the model's shown list and marks.
    void refresh();
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const KeepTagsModel& model_;
    std::function<bool(const QString&)> beingPinged_;
};

// The moves of a pick row's own marks: the check badge grows in with an overshoot and shrinks away (180 ms), and an
// asleep row that is not chosen fades to 55 % and back (200 ms). Only rows in view move; the others, and every row
// with "reduce animations" on, show their new look at once.
class KeepTagsRowMotion final : public QObject {
public:
    static constexpr std::chrono::milliseconds badgeTime{180};
    static constexpr std::chrono::milliseconds fadeTime{200};
    static constexpr double fadedOpacity = 0.55;

    KeepTagsRowMotion(platform::ProviderContainer& container, ProxyGridView* view);

    // After a rebuild: the shown rows whose marks changed start moving towards their new look.
    void follow(const KeepTagsModel& model);
    // The check badge's size (0 none, 1 full, above 1 while it overshoots) and the row's opacity now.
    double badge(const QString& tag, bool chosen) const;
    double opacity(const QString& tag, bool faded) const;
    bool moving() const;

private:
    struct Marks {
        bool chosen = false;
        bool faded = false;
    };
    void move(QHash<QString, Transition*>& moving, const QString& tag, double from, double to,
              std::chrono::milliseconds duration, QEasingCurve curve);
    void dropAll();

    platform::Clock* clock_;
    QPointer<ProxyGridView> view_;
    bool reduced_ = false;
    QHash<QString, Marks> marks_;
    QHash<QString, Transition*> badges_;
    QHash<QString, Transition*> fades_;
    platform::Subscription reduce_;
};

// The proxy tile of a pick row, with the row's own marks: an asleep row that is not chosen at 55 %, and the check
// badge of a chosen row at its top start corner; both move with the row motion when one is set.
class KeepTagsTileDelegate final : public ProxyTileDelegate {
public:
    explicit KeepTagsTileDelegate(QObject* parent = nullptr);
    void setRowMotion(const KeepTagsRowMotion* motion) { motion_ = motion; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const KeepTagsRowMotion* motion_ = nullptr;
};
