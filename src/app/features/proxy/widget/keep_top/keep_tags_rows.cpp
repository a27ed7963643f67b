/*
 * Turns the pick model's shown tags into tile rows, paints their marks and moves those marks when
 * they change. A refresh copies the outbounds into a new group, while the motion compares the
 * marks with those of its previous call and starts transitions for the differences. The delegate
 * asks the list for the settled marks and the motion for the current values on each paint, so a
 * transition only has to repaint its tile. The list and the motion both read the model's view as
 * it stands, so bring the model up to date before calling them.
 */
#include "features/proxy/widget/keep_top/keep_tags_rows.h"

#include "core/preferences/preferences.h"
#include "core/theme/app_icons.h"
#include "core/theme/widget/current_scheme.h"
#include "core/utils/clock_provider.h"
#include "core/widget/transition.h"
#include "features/proxy/keep_top/keep_tags_model.h"
#include "features/proxy/model/shown_group.h"
#include "features/proxy/widget/proxy_grid_view.h"

#include <QPainter>

#include <algorithm>

// The model is kept by reference and read again in data(), so it must outlive the list.
KeepTagsTileList::KeepTagsTileList(const KeepTagsModel& model, std::function<bool(const QString&)> beingPinged,
                                   QObject* parent)
    : ProxyListModel(parent), model_(model), beingPinged_(std::move(beingPinged)) {}

void KeepTagsTileList::refresh() {
    kcore::OutboundGroup rows;
    rows.set_tag("keepTags");
    for (const QString& tag : model_.view().shown)
        *rows.add_items() = pickRowInfo(model_.info(tag));
    setGroup(std::make_shared<const ShownGroup>(shareOutboundGroup(std::move(rows))));
    // The marks (chosen, asleep, pinging) live outside the outbounds: every row may look different.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

// The marks are looked up by the tag of the row's outbound, not by row number, and are read at the
// time of the call. Changing a mark therefore needs a dataChanged, not a new group.
QVariant KeepTagsTileList::data(const QModelIndex& index, int role) const {
    // An index kept from a longer list gives an empty value here instead of reading an outbound
    // past the end.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case SelectedRole:
        return model_.choices().chosen.contains(QString::fromStdString(outbound(index.row()).tag()));
    case ProxyTileDelegate::PingingRole:
        return beingPinged_(QString::fromStdString(outbound(index.row()).tag()));
    case ProxyTileDelegate::NoDelayRole: {
        const QString tag = QString::fromStdString(outbound(index.row()).tag());
        // The role says that no delay is to be drawn, hence the negation.
        return !pickRowShowsDelay(model_.info(tag), model_.isLoaded(tag));
    }
    case AsleepRole:
        return model_.paused(QString::fromStdString(outbound(index.row()).tag()));
    default:
        return ProxyListModel::data(index, role);
    }
}

KeepTagsRowMotion::KeepTagsRowMotion(platform::ProviderContainer& container, ProxyGridView* view)
    : QObject(view), clock_(container.read(clockProvider)), view_(view) {
    // The subscription is the last member and so is released first: its callback cannot run on
    // hashes that are already destroyed.
    reduce_ = container.listen(
        Preferences::reduceAnimations,
        [this](bool reduce) {
            reduced_ = reduce;
            if (reduce)
                dropAll();
        },
        {.fireImmediately = true});
}

// Ends the moves midway. With no transition left, badge() and opacity() fall back to the settled
// look, so one repaint of the viewport shows it. The hashes are cleared right after the deletes
// because they still hold the dead pointers.
void KeepTagsRowMotion::dropAll() {
    qDeleteAll(badges_);
    qDeleteAll(fades_);
    badges_.clear();
    fades_.clear();
    if (view_)
        view_->viewport()->update();
}

// A tag seen for the first time takes its look without moving. A tag that left the shown list is
// forgotten, so it counts as new when it returns.
void KeepTagsRowMotion::follow(const KeepTagsModel& model) {
    // Finished moves are dropped here rather than from their own last frame.
    for (auto* moving : {&badges_, &fades_}) {
        for (auto it = moving->begin(); it != moving->end();) {
            if ((*it)->running()) {
                ++it;
            } else {
                // Deleted before the erase, which makes the iterator invalid and returns the next
                // one.
                delete *it;
                it = moving->erase(it);
            }
        }
    }
    QHash<QString, Marks> next;
    // A hidden list gives an empty rectangle, which intersects nothing, so its rows count as out
    // of view.
    const QRect inView = view_ && view_->isVisible() ? view_->viewport()->rect() : QRect();
    for (const QString& tag : model.view().shown) {
        const bool chosen = model.choices().chosen.contains(tag);
        // Choosing an asleep row changes both marks: its badge goes from 0 to 1 while its opacity
        // goes from 0.55 back to 1.
        const Marks marks{chosen, model.paused(tag) && !chosen};
        next.insert(tag, marks);
        const auto before = marks_.constFind(tag);
        if (before == marks_.cend())
            continue;
        const bool seen = !reduced_ && clock_ && view_ && view_->tileRect(tag).intersects(inView);
        // For an unseen row a leftover transition is removed, or it would go on supplying the old
        // value. For a tag without one, take() gives null, and deleting null does nothing.
        if (before->chosen != marks.chosen) {
            if (seen)
                move(badges_, tag, badge(tag, before->chosen), marks.chosen ? 1 : 0, badgeTime, QEasingCurve::OutBack);
            else
                delete badges_.take(tag);
        }
        if (before->faded != marks.faded) {
            if (seen)
                move(fades_, tag, opacity(tag, before->faded), marks.faded ? fadedOpacity : 1, fadeTime,
                     QEasingCurve::Linear);
            else
                delete fades_.take(tag);
        }
    }
    // Replaced only after the loop, which compares against the previous marks.
    marks_ = std::move(next);
}

// A tag that is already moving keeps its transition and just gets a new target; from, duration and
// curve count only when a transition is created.
void KeepTagsRowMotion::move(QHash<QString, Transition*>& moving, const QString& tag, double from, double to,
                             std::chrono::milliseconds duration, QEasingCurve curve) {
    // The lookup inserts a null entry for a new tag, and the reference lets the new transition be
    // stored in that place.
    Transition*& transition = moving[tag];
    if (!transition) {
        transition = new Transition(clock_, duration, from, std::move(curve), this);
        // The tag is captured by value because the parameter is gone when the signal fires. The
        // tile's rectangle is asked for at each change, so a scroll during the move is followed.
        connect(transition, &Transition::changed, this, [this, tag] {
            if (view_)
                view_->viewport()->update(view_->tileRect(tag));
        });
    }
    transition->moveTo(to);
}

// The chosen flag is the fallback for a tag without a transition: 1 when chosen, 0 when not.
double KeepTagsRowMotion::badge(const QString& tag, bool chosen) const {
    const Transition* moving = badges_.value(tag);
    return moving ? moving->value() : chosen ? 1 : 0;
}

double KeepTagsRowMotion::opacity(const QString& tag, bool faded) const {
    const Transition* moving = fades_.value(tag);
    return moving ? moving->value() : faded ? fadedOpacity : 1;
}

// Looks at the running state, since finished transitions stay in the hashes until the next
// follow().
bool KeepTagsRowMotion::moving() const {
    const auto runs = [](const QHash<QString, Transition*>& all) {
        return std::any_of(all.cbegin(), all.cend(), [](const Transition* each) { return each->running(); });
    };
    return runs(badges_) || runs(fades_);
}

KeepTagsTileDelegate::KeepTagsTileDelegate(QObject* parent) : ProxyTileDelegate(parent) {
    // The pick rows take no tests: a tap anywhere chooses.
    setTestable(false);
}

void KeepTagsTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool chosen = index.data(ProxyListModel::SelectedRole).toBool();
    // Must stay the same rule as in follow(), or a row would jump when its transition is removed.
    const bool faded = index.data(KeepTagsTileList::AsleepRole).toBool() && !chosen;
    const QString tag = index.data(ProxyListModel::TagRole).toString();
    const double opacity = motion_ ? motion_->opacity(tag, faded) : faded ? KeepTagsRowMotion::fadedOpacity : 1.0;
    const double grown = motion_ ? motion_->badge(tag, chosen) : chosen ? 1.0 : 0.0;
    painter->save();
    // Multiplied with the painter's own opacity rather than replacing it. The restore below comes
    // before the badge, which is therefore drawn at full strength.
    painter->setOpacity(painter->opacity() * opacity);
    ProxyTileDelegate::paint(painter, option, index);
    painter->restore();
    if (grown <= 0.01)
        return;
    // The check badge: 18 px in the highlight colour with a ring of the surface colour, 8 px in from the top start;
    // it grows and shrinks about its middle.
    const ColorScheme scheme = currentScheme(option.palette);
    const double side = 18;
    const QRectF cell(option.rect);
    const bool rtl = option.direction == Qt::RightToLeft;
    // In a cell from x = 100 the badge spans 108 to 126; in a right-to-left cell whose right edge
    // is 300 it spans 274 to 292.
    const QRectF full(rtl ? cell.right() - 8 - side : cell.left() + 8, cell.top() + 4, side, side);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(full.center());
    painter->scale(grown, grown);
    painter->translate(-full.center());
    painter->setPen(QPen(scheme.surface, 2));
    painter->setBrush(scheme.primary);
    painter->drawEllipse(full);
    // The inset of 3.5 px on each side leaves 18 - 7 = 11 px for the check mark.
    AppIcons::icon(Glyph::check, scheme.onPrimary).paint(painter, full.adjusted(3.5, 3.5, -3.5, -3.5).toRect());
    painter->restore();
}
