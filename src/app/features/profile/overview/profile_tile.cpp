/*
 * Draws the profile list's rows as cards and turns mouse and key input on them into select and
 * menu requests. The delegate measures each row from its title and subscription data, and one
 * shared layout then serves painting, tooltips and clicks, so all of them agree on where the parts
 * lie. The view owns the motion: a spinner for rows being updated, and a per-profile transition
 * which the delegate reads back through a callback while it paints. Update changes in the model
 * start or stop both, so the model has to be set before the delegate is installed. Data changes
 * that leave row heights alone are only repainted, without a new layout.
 */
#include "features/profile/overview/profile_tile.h"

#include "core/utils/byte_formatter.h"
#include "core/widget/transition.h"
#include "features/profile/overview/profiles_model.h"
#include "features/profile/widget/profile_look.h"
#include "gen/translations.h"

#include <QHelpEvent>
#include <algorithm>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>

using namespace profile_look;

namespace {

// Measuring in titleLines and drawing in paint both take their font from here; if they differed, a
// title could be measured for one line and need two.
QFont titleFont(const QFont& base) {
    return font(base, 16, 500);
}

QFont infoFont(const QFont& base) {
    return font(base, 12, 400);
}

// The name in at most two lines, the second cut with an ellipsis; answers the end of the last line drawn.
qreal drawTitle(QPainter& painter, const QString& text, const QRectF& rect, int lines) {
    // Measures with the painter's current font, so the caller sets the title font before calling.
    const QFontMetricsF metrics(painter.font());
    if (lines <= 1) {
        const QString shown = metrics.elidedText(text, Qt::ElideRight, rect.width());
        painter.drawText(rect, Qt::AlignLeading | Qt::AlignVCenter, shown);
        return metrics.horizontalAdvance(shown);
    }
    // The layout serves only to find where the first line breaks; the drawing itself goes through
    // drawText. A line gets its text length only once setLineWidth has been called on it.
    QTextLayout layout(text, painter.font());
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(rect.width());
    // Index of the first character after the first line: for a 30-character name that breaks after
    // 18, rest is 18, the first line takes characters 0 to 17 and the second the remainder.
    // Trimming both halves drops the space at the break.
    const int rest = first.textStart() + first.textLength();
    layout.endLayout();
    const qreal lineHeight = rect.height() / 2;
    painter.drawText(QRectF(rect.left(), rect.top(), rect.width(), lineHeight), Qt::AlignLeading | Qt::AlignVCenter,
                     text.left(rest).trimmed());
    const QString second = metrics.elidedText(text.mid(rest).trimmed(), Qt::ElideRight, rect.width());
    painter.drawText(QRectF(rect.left(), rect.top() + lineHeight, rect.width(), lineHeight),
                     Qt::AlignLeading | Qt::AlignVCenter, second);
    // The second line's width, not the wider of the two, because the pin mark sits beside the last
    // line.
    return metrics.horizontalAdvance(second);
}

} // namespace

// The view is the delegate's Qt parent and also its source of width, font and direction. Without
// one the methods fall back to one title line, a width of 400 and left to right.
ProfileTileDelegate::ProfileTileDelegate(Context context, QListView* view)
    : QStyledItemDelegate(view)
    , context_(std::move(context))
    , view_(view) {}

// Decides between one and two title lines by comparing the name's width with the room left in the
// viewport. sizeHint, layoutOf and paint all ask here, which keeps the row's height and its drawn
// content in step.
int ProfileTileDelegate::titleLines(const QModelIndex& index) const {
    if (!view_)
        return 1;
    // The cast is unchecked: the index has to come straight from a ProfilesModel, not from a proxy
    // placed on top of it. The other methods of the delegate rely on the same.
    const auto* model = static_cast<const ProfilesModel*>(index.model());
    const ProfileEntity& profile = model->at(index.row());
    // The last 24 pixels are the pin's 16 plus the 8 before it. paint takes the same 24 off the
    // title's rectangle, so the two must change together.
    const qreal width = view_->viewport()->width() - 2 * profile_tile::gap - profile_tile::actionWidth - 1 -
                        2 * profile_tile::bodyPadding - (profile.pinned() ? 24 : 0);
    const QFont font = titleFont(view_->font());
    // The metrics are kept between calls and rebuilt only when the view's font changes, since this
    // runs for every row of a layout.
    if (!metrics_ || font != metricsFont_) {
        metricsFont_ = font;
        metrics_.emplace(font);
    }
    // A layout asks this of every row: a name whose every character is at most as wide as the font's widest fits
    // without shaping it (names of Latin letters; others may be drawn from wider fallback fonts, so they are measured).
    const QString& name = profile.name();
    const bool latin = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x250; });
    if (latin && metrics_->maxWidth() * name.size() <= width)
        return 1;
    // A name too wide for one line gets two, however long it is; drawTitle cuts what the second
    // cannot hold.
    return metrics_->horizontalAdvance(name) > width ? 2 : 1;
}

QSize ProfileTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* model = static_cast<const ProfilesModel*>(index.model());
    const ProfileEntity& profile = model->at(index.row());
    const bool hasInfo = profile.remote() && profile.remote()->subInfo;
    // The last row is measured differently from the others, so a row's height depends on its
    // position as well as on its profile.
    const bool last = index.row() == model->rowCount() - 1;
    const int width = view_ ? view_->viewport()->width() : 400;
    // Rounded up to whole pixels so that a fractional height never cuts the row's content;
    // heightsUnchanged later compares this whole number with the laid-out distance.
    return QSize(width, qCeil(profile_tile::rowHeight(titleLines(index), hasInfo, last)));
}

// Splits a row's rectangle into card, body, action area, title, bar and info line. The result is
// in the coordinates of the rectangle passed in, so callers give the row's place in the viewport
// to compare it with mouse positions.
profile_tile::Layout ProfileTileDelegate::layoutOf(const QRect& row, const QModelIndex& index) const {
    const auto* model = static_cast<const ProfilesModel*>(index.model());
    const ProfileEntity& profile = model->at(index.row());
    const bool hasInfo = profile.remote() && profile.remote()->subInfo;
    const Qt::LayoutDirection direction = view_ ? view_->layoutDirection() : Qt::LeftToRight;
    return profile_tile::layout(QRectF(row), titleLines(index), hasInfo, direction);
}

// Paints from back to front: card, hover tint, focus ring, separator, action glyph, title with
// pin, then the subscription line. Later parts rely on this order to stay on top.
void ProfileTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const ProfilesModel*>(index.model());
    const ProfileEntity& profile = model->at(index.row());
    const ColorScheme& scheme = schemeOf(option.palette);
    const auto l = layoutOf(option.rect, index);
    const bool rtl = option.direction == Qt::RightToLeft;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(l.card, profile_tile::radius, profile_tile::radius);
    if (profile.active()) {
        painter->fillPath(card, scheme.surface);
        painter->setPen(QPen(scheme.outline, 1));
        // A pen is centred on its path, so moving the path in by half the pen's width keeps the
        // 1-pixel outline inside the card. The 2-pixel focus ring below moves in by 1 for the same
        // reason.
        painter->drawRoundedRect(l.card.adjusted(0.5, 0.5, -0.5, -0.5), profile_tile::radius, profile_tile::radius);
    } else {
        // Elevation 1: a soft shadow under a raised card.
        QPainterPath shadow;
        shadow.addRoundedRect(l.card.translated(0, 1), profile_tile::radius, profile_tile::radius);
        painter->fillPath(shadow, alpha(scheme.shadow, 0.18));
        painter->fillPath(card, scheme.surfaceContainerLow);
    }
    if (option.state & QStyle::State_MouseOver) {
        QPainterPath body;
        body.addRoundedRect(l.body, profile_tile::radius, profile_tile::radius);
        // Clipped to the card's shape, so the tint of the body does not spill past the card's
        // rounded corners.
        painter->fillPath(body.intersected(card), alpha(scheme.onSurface, 0.08));
    }
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(scheme.primary, 2));
        painter->drawRoundedRect(l.card.adjusted(1, 1, -1, -1), profile_tile::radius, profile_tile::radius);
    }
    if (profile.active())
        painter->fillRect(l.separator, scheme.outline);

    // The action area, on its way from another state while it switches.
    const auto update = static_cast<TileUpdate>(index.data(ProfilesModel::UpdateRole).toInt());
    const bool remote = profile.isRemote();
    // Draws one state's glyph centred in the action area: at scale 0.5 it is 12 pixels wide
    // instead of 24, around the same centre. A local profile gets the menu glyph whatever its
    // state. The opacity goes back to 1 so that the title drawn afterwards is not faded.
    const auto paintAction = [&](TileUpdate state, profile_tile::SwitchFrame frame) {
        if (frame.opacity <= 0 || frame.scale <= 0)
            return;
        const double side = 24 * frame.scale;
        const QRectF glyph(l.action.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        painter->setOpacity(frame.opacity);
        if (remote && state == TileUpdate::updating)
            paintGlyph(*painter, Glyph::sync, glyph, scheme.onSurface, spinnerAngle_);
        else if (remote && state == TileUpdate::updated)
            paintGlyph(*painter, Glyph::checkCircle, glyph, successGreen(scheme));
        else if (remote && state == TileUpdate::failed)
            paintGlyph(*painter, Glyph::error, glyph, scheme.error);
        else
            paintGlyph(*painter, Glyph::moreVert, glyph, scheme.onSurfaceVariant);
        painter->setOpacity(1);
    };
    // While a switch is under way two glyphs are drawn on the same spot, the old state leaving and
    // the model's current one arriving. Otherwise the current state is drawn alone at the frame's
    // defaults.
    const ActionSwitch moving = switches_ ? switches_(profile.id()) : ActionSwitch{};
    if (moving.progress < 1) {
        paintAction(moving.from, profile_tile::switchOut(moving.progress));
        paintAction(update, profile_tile::switchIn(moving.progress));
    } else {
        paintAction(update, {});
    }

    // The title and the pin mark 8 pixels after it.
    const int lines = titleLines(index);
    // Has to come before drawTitle, which takes its metrics from the painter's font.
    painter->setFont(titleFont(option.font));
    painter->setPen(scheme.onSurface);
    QRectF titleRect = l.title;
    if (profile.pinned())
        titleRect.adjust(rtl ? 24 : 0, 0, rtl ? 0 : -24, 0);
    const qreal end = drawTitle(*painter, profile.name(), titleRect, lines);
    if (profile.pinned()) {
        // Centres the 16-pixel pin on the last title line: half a line up from the bottom of the
        // title, then half the pin.
        const qreal y = titleRect.bottom() - profile_tile::titleLine / 2 - 8;
        const qreal x = rtl ? titleRect.right() - end - 8 - 16 : titleRect.left() + end + 8;
        paintGlyph(*painter, Glyph::pushPin, QRectF(x, y, 16, 16), scheme.onSurfaceVariant);
    }

    // The subscription: usage bar, used traffic and what remains.
    if (const RemoteProfileEntity* r = profile.remote(); r && r->subInfo) {
        const SubscriptionInfo& info = *r->subInfo;
        QPainterPath track;
        track.addRoundedRect(l.bar, l.bar.height() / 2, l.bar.height() / 2);
        painter->fillPath(track, scheme.surfaceContainerHighest);
        const double ratio = info.ratio();
        if (ratio > 0) {
            QRectF filled = l.bar;
            // Never narrower than the bar is high, so a tiny share still shows as a full round
            // dot: on a bar 200 by 6, a ratio of 0.01 gives 6 instead of 2.
            filled.setWidth(std::max(l.bar.height(), l.bar.width() * ratio));
            if (rtl)
                filled.moveRight(l.bar.right());
            QPainterPath value;
            value.addRoundedRect(filled, l.bar.height() / 2, l.bar.height() / 2);
            painter->fillPath(value, scheme.primary);
        }
        painter->setFont(infoFont(option.font));
        const QFontMetricsF metrics(painter->font());
        const auto texts = context_.texts();
        const auto remaining = profile_tile::remainingText(info, context_.now(), *texts);
        // The remaining text takes what it needs up to half the line, and the used traffic gets
        // the rest less a gap of 8. On a line of 300, a remaining text of 180 is cut to 150 and
        // leaves 142.
        const qreal remainingWidth = std::min(metrics.horizontalAdvance(remaining.text), l.info.width() / 2);
        QRectF usedRect = l.info;
        usedRect.setWidth(l.info.width() - remainingWidth - 8);
        QRectF remainingRect = l.info;
        remainingRect.setWidth(remainingWidth);
        if (rtl)
            usedRect.moveRight(l.info.right());
        else
            remainingRect.moveRight(l.info.right());
        painter->setPen(scheme.onSurfaceVariant);
        // Sizes read left to right in every language.
        painter->setLayoutDirection(Qt::LeftToRight);
        // The alignment is absolute because the side is already chosen from rtl; it must not be
        // mirrored a second time.
        painter->drawText(usedRect, Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                          metrics.elidedText(profile_tile::usedTrafficText(info), Qt::ElideRight, usedRect.width()));
        painter->setLayoutDirection(option.direction);
        painter->setPen(remaining.isError ? scheme.error : scheme.onSurfaceVariant);
        painter->drawText(remainingRect, Qt::AlignTrailing | Qt::AlignVCenter,
                          metrics.elidedText(remaining.text, Qt::ElideRight, remainingRect.width()));
    }
    painter->restore();
}

// Picks the tooltip by the part of the row under the pointer: action area first, then the
// subscription line, and the profile's name for everything else. Other events and empty space go
// to the base class.
bool ProfileTileDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto* model = static_cast<const ProfilesModel*>(index.model());
    const ProfileEntity& profile = model->at(index.row());
    const auto l = layoutOf(option.rect, index);
    const auto texts = context_.texts();
    QString tip;
    if (l.action.contains(event->pos())) {
        const auto update = model->update(profile.id());
        if (profile.isRemote() && update == TileUpdate::updating)
            tip = texts->pages().profiles().update();
        else if (profile.isRemote() && update == TileUpdate::updated)
            tip = texts->pages().profiles().msg().update().success();
        else if (profile.isRemote() && update == TileUpdate::failed)
            tip = texts->pages().profiles().msg().update().failure();
        else
            tip = QListView::tr("Show menu");
    } else if (const RemoteProfileEntity* r = profile.remote(); r && r->subInfo && l.info.contains(event->pos())) {
        // Used traffic is upload and download together, set against the total.
        tip = texts->components().subscriptionInfo().remainingTrafficSemanticLabel(
            ByteFormatter::sizeGB(r->subInfo->upload + r->subInfo->download), ByteFormatter::sizeGB(r->subInfo->total));
    } else {
        tip = profile.active() ? texts->pages().profiles().activeProfileName(profile.name())
                               : texts->pages().profiles().nonActiveProfileName(profile.name());
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

ProfilesListView::ProfilesListView(platform::ProviderContainer& container, QWidget* parent)
    : QListView(parent)
    , container_(container) {
    setObjectName(QStringLiteral("profilesList"));
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    // Rows are laid out a batch per event-loop turn: the first screen paints at once, and a long list (every row
    // asks the delegate for its height) never holds the GUI thread for the whole of it.
    setLayoutMode(QListView::Batched);
    setBatchSize(500);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    spinner_ = new Spin(container_, std::chrono::milliseconds(1000), this);
    // Runs on each step of the spinner: passes the new angle to the delegate, then asks for a
    // repaint of the visible rows that are updating. A phase of 0.25 gives -90 degrees.
    connect(spinner_, &Spin::changed, this, [this] {
        if (!delegate_ || !profilesModel())
            return;
        // Backwards: one counter-clockwise turn a second.
        delegate_->setSpinnerAngle(-360.0 * spinner_->phase());
        // Only the rows on screen turn.
        const ProfilesModel* model = profilesModel();
        const QModelIndex top = indexAt(QPoint(0, 0));
        if (!top.isValid())
            return;
        // Walks down from the first visible row and stops at the first one that starts below the
        // viewport, so the cost follows the screen and not the length of the list.
        for (int row = top.row(); row < model->rowCount(); ++row) {
            const QRect rect = visualRect(model->index(row));
            if (rect.top() > viewport()->height())
                break;
            if (model->update(model->at(row).id()) == TileUpdate::updating)
                viewport()->update(rect);
        }
    });
}

ProfilesListView::~ProfilesListView() = default;

// Call it once, after setModel: the connections go to the model present at this moment, and a
// model set later would drive neither the spinner nor the switches.
void ProfilesListView::setTileDelegate(ProfileTileDelegate* delegate) {
    delegate_ = delegate;
    setItemDelegate(delegate);
    // Lets the delegate ask for a row's running switch at paint time while the transitions stay
    // with the view.
    delegate->setActionSwitches([this](const QString& id) { return actionSwitchOf(id); });
    if (auto* model = profilesModel()) {
        connect(model, &QAbstractItemModel::dataChanged, this, &ProfilesListView::followUpdates);
        connect(model, &ProfilesModel::updateChanged, this, &ProfilesListView::switchAction);
    }
}

// Null when no model is set or when it is of another type; callers check for that.
ProfilesModel* ProfilesListView::profilesModel() const {
    return qobject_cast<ProfilesModel*>(model());
}

ProfileTileDelegate::ActionSwitch ProfilesListView::actionSwitchOf(const QString& id) const {
    const auto found = switches_.find(id);
    if (found == switches_.end())
        return {};
    return {found->second.from, found->second.progress->value()};
}

bool ProfilesListView::spinning() const {
    return spinner_->moving();
}

// The spinner runs only while the view is visible and at least one profile is updating, so an idle
// or hidden list causes no repaints. Calling it again at any time is harmless, as it derives the
// answer afresh.
void ProfilesListView::followUpdates() {
    spinner_->setRunning(isVisible() && profilesModel() && profilesModel()->anyUpdating());
}

// Starts the change of a row's action glyph after its update state changed. Only the old state is
// stored; the new one needs no keeping because paint reads it from the model.
void ProfilesListView::switchAction(const QString& id, TileUpdate from, TileUpdate) {
    const ProfilesModel* model = profilesModel();
    const int row = model ? model->rowOf(id) : -1;
    // Local profiles always show the menu; a row out of view has nothing to show moving.
    if (row < 0 || !model->at(row).isRemote() || !isVisible() ||
        !viewport()->rect().intersects(visualRect(model->index(row)))) {
        // A switch left over from before is dropped, so when the row comes into view it shows its
        // current state at once.
        if (const auto found = switches_.find(id); found != switches_.end()) {
            found->second.progress->deleteLater();
            switches_.erase(found);
        }
        return;
    }
    auto found = switches_.find(id);
    if (found == switches_.end()) {
        auto* progress = new Transition(container_, std::chrono::milliseconds(profile_tile::switchMs), 0,
                                        QEasingCurve::Linear, this);
        // The id is captured by value and looked up again on each step, since the entry may have
        // gone or the row may have moved in the meantime.
        connect(progress, &Transition::changed, this, [this, id](double value) {
            repaintRowOf(id);
            if (value >= 1) {
                const auto done = switches_.find(id);
                if (done != switches_.end()) {
                    // This runs inside the transition's own signal, so the object may only be
                    // deleted later, once control has returned to the event loop.
                    done->second.progress->deleteLater();
                    switches_.erase(done);
                }
            }
        });
        found = switches_.emplace(id, Switching{from, progress}).first;
    } else {
        // A switch under way starts over from the state it was heading for.
        found->second.from = from;
        found->second.progress->jumpTo(0);
    }
    // Nothing may use found after this call: reaching 1 erases the entry from the map.
    found->second.progress->moveTo(1);
}

// Finds the row by id each time, because its position can change while a switch runs. A profile
// that has left the model is ignored.
void ProfilesListView::repaintRowOf(const QString& id) {
    const ProfilesModel* model = profilesModel();
    const int row = model ? model->rowOf(id) : -1;
    if (row >= 0)
        viewport()->update(visualRect(model->index(row)));
}

// Updates may have begun while the view was hidden and the spinner held still, so the decision is
// made again here.
void ProfilesListView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    followUpdates();
}

void ProfilesListView::hideEvent(QHideEvent* event) {
    QListView::hideEvent(event);
    followUpdates();
}

// A left release on a row is handled here without the base class, so QListView's own clicked
// signal is not emitted for it. Releases with other buttons or outside the rows still reach the
// base class.
void ProfilesListView::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid() || !delegate_) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    const auto l = delegate_->layoutOf(visualRect(index), index);
    const QPointF at = event->position();
    // Keeps the current row with the pointer, so that the keys handled in keyPressEvent act on the
    // row last clicked.
    setCurrentIndex(index);
    if (l.action.contains(at))
        Q_EMIT menuRequested(index.row(), viewport()->mapToGlobal(l.action.bottomLeft().toPoint()));
    else if (l.body.contains(at))
        Q_EMIT selectRequested(index.row());
    // Also reached when the release hits neither action nor body, such as the margin around the
    // card: the row becomes current, but no request is sent.
    event->accept();
}

// Return, Enter and Space select the current row; the Menu key or Shift+F10 opens its menu at the
// same point as a click on the action area. Everything else, arrow keys included, goes to the base
// class.
void ProfilesListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    const bool menuKey = event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() & Qt::ShiftModifier);
    if (current.isValid() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        Q_EMIT selectRequested(current.row());
        return;
    }
    if (current.isValid() && menuKey && delegate_) {
        const auto l = delegate_->layoutOf(visualRect(current), current);
        Q_EMIT menuRequested(current.row(), viewport()->mapToGlobal(l.action.bottomLeft().toPoint()));
        return;
    }
    QListView::keyPressEvent(event);
}

// A list view lays every row out again on any change of data, asking the delegate for 10,000 heights to redraw one
// row. When the changed rows keep their heights nothing moves: repainting them is enough.
void ProfilesListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QList<int>& roles) {
    // Many changes in one turn (a new list where every row changed) are cheaper as the one layout they coalesce into.
    constexpr int checksPerTurn = 8;
    // The first change of a turn arms a zero timer that resets the count once the event loop runs
    // again. Changes 1 to 8 are checked; from the ninth on, the rest of the turn takes the full
    // path.
    if (checksThisTurn_++ == 0)
        QTimer::singleShot(0, this, [this] { checksThisTurn_ = 0; });
    if (checksThisTurn_ <= checksPerTurn && topLeft.isValid() && bottomRight.isValid() &&
        heightsUnchanged(topLeft.row(), bottomRight.row())) {
        // Deliberately skips QListView's version, which would schedule the layout; the grandparent
        // only repaints the changed area.
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    QListView::dataChanged(topLeft, bottomRight, roles);
}

// A row's rectangle is its place from the last layout with the delegate's current size, so the laid-out height is
// the distance to the next row's place (or to the end of the contents for the last row).
bool ProfilesListView::heightsUnchanged(int first, int last) const {
    constexpr int fewRows = 8;
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    // At most 8 rows are compared, for example 0 to 7; a longer range, or one past the end of the
    // model, counts as changed and leads to a full layout.
    if (!delegate_ || last - first >= fewRows || last >= rows)
        return false;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const auto top = [&](int row) {
        return row < rows ? rectForIndex(model()->index(row, 0, rootIndex())).top() : contentsSize().height();
    };
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        const QRect now = rectForIndex(index);
        // A row without a valid rectangle has no laid-out height to compare with, so the caller
        // falls back to the full layout.
        if (!now.isValid())
            return false;
        option.rect = now;
        // With this row at 100, the next at 180 and no spacing, the laid-out height is 80. A size
        // hint of 80 means nothing moves; any other value, as when a longer name wraps onto a
        // second line, calls for a layout.
        if (delegate_->sizeHint(option, index).height() != top(row + 1) - now.top() - spacing())
            return false;
    }
    return true;
}

void ProfilesListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Titles wrap by width: the rows' heights follow it.
    scheduleDelayedItemsLayout();
}
