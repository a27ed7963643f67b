/*
 * Shows the free profiles as a scrolling grid of tiles, with a progress ring or a message in its
 * place when there is nothing to list. FreeBtns rereads the providers on each change and picks the
 * face; for a filled list it hands the entries to the model, whose reset makes the view recompute
 * its scroll range and tag animation. The view handles geometry, keys and the mouse, and the
 * delegate paints each tile from the model's roles. A click or a confirming key leaves the view as
 * a row number, which FreeBtns turns into a profile to add. The animation timer is started only
 * when a visible tile's tags are too wide.
 */
#include "features/profile/add/free_btns.h"

#include "async/detached.h"
#include "core/localization/locale_preferences.h"
#include "core/model/region_presentation.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/widget/progress_ring.h"
#include "features/common/shared_view_rules.h"
#include "features/common/widget/shared_views.h"
#include "features/profile/add/free_btns_layout.h"
#include "features/profile/notifier/free_profiles_notifier.h"
#include "features/profile/widget/profile_look.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The tile's painting, in a namespace of its own: the unity build merges this file with others.
namespace free_btn_paint {
namespace {

// The tile's insides: paddings, the badge lines and the fonts.
constexpr qreal sidePadding = 16;
constexpr qreal topPadding = 9;
constexpr qreal bottomPadding = 9;
// A badge line is 13 high with an 11 high glyph centred in it, leaving 1 above and below. Its text
// starts 11 + 4 = 15 after the glyph's outer edge.
constexpr qreal badgeLine = 13;
constexpr qreal badgeGlyph = 11;
constexpr qreal badgeGap = 4;

QFont titleFont(const QFont& base) {
    return profile_look::font(base, 15, 500);
}
QFont badgeFont(const QFont& base) {
    return profile_look::font(base, 10, 500);
}
QFont tagsFont(const QFont& base) {
    return profile_look::font(base, 12);
}

Glyph badgeGlyphOf(FreeProfileFeature feature) {
    return feature == FreeProfileFeature::fragment ? Glyph::contentCut : Glyph::shield;
}

// A rect of `width` at `left` in a tile, mirrored about the tile in a right-to-left layout.
QRectF placed(const QRectF& tile, qreal left, qreal top, qreal width, qreal height, bool rtl) {
    // In a tile from 0 to 200, a box 50 wide at 16 stays at 16 from left to right and moves to 200
    // - 16 - 50 = 134 from right to left.
    const qreal x = rtl ? tile.right() - (left - tile.left()) - width : left;
    return {x, top, width, height};
}

} // namespace
} // namespace free_btn_paint

void FreeProfilesListModel::setProfiles(QList<FreeProfile> profiles, QString language) {
    // FreeBtns::follow() runs for several providers and often brings the same data. Returning
    // early spares a reset, which would lose the current tile. The language is compared too,
    // because the texts depend on it.
    if (profiles == profiles_ && language == language_)
        return;
    beginResetModel();
    profiles_ = std::move(profiles);
    language_ = std::move(language);
    endResetModel();
}

int FreeProfilesListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent, meaning one of the rows, has no children.
    return parent.isValid() ? 0 : static_cast<int>(profiles_.size());
}

QVariant FreeProfilesListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= profiles_.size())
        return {};
    const FreeProfile& profile = profiles_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return profile.title.of(language_);
    case tagsRole:
        return profile.tags.of(language_).join(u" · "_s);
    case badgesRole: {
        QVariantList badges;
        // Badges travel as plain integers inside the variant; the delegate casts them back to the
        // same enum.
        for (const FreeProfileFeature feature : profile.badges())
            badges.append(static_cast<int>(feature));
        return badges;
    }
    default:
        return {};
    }
}

FreeBtnDelegate::FreeBtnDelegate(BadgeTexts texts, QObject* parent)
    : QStyledItemDelegate(parent)
    , texts_(std::move(texts)) {}

// Tells the view how far a tag line exceeds its tile: 190 of text in a tile 200 wide has 168
// available and overflows by 22. The font and paddings must match those in paint(), or the timer
// would run for lines that fit or stand still for lines that don't.
double FreeBtnDelegate::tagsOverflow(const QModelIndex& index, const QFont& font, int tileWidth) const {
    using namespace free_btn_paint;
    const QString tags = index.data(FreeProfilesListModel::tagsRole).toString();
    return std::max(0.0, QFontMetricsF(tagsFont(font)).horizontalAdvance(tags) - (tileWidth - 2 * sidePadding));
}

QSize FreeBtnDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), free_btns_layout::tileHeight};
}

void FreeBtnDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    using namespace free_btn_paint;
    // One painter serves all the tiles of a paint event, so the clip, pen and fonts set here must
    // be undone before the next tile.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = profile_look::schemeOf(option.palette);
    const bool rtl = option.direction == Qt::RightToLeft;
    const QRectF tile = QRectF(option.rect);
    QPainterPath shape;
    shape.addRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    if (option.state & QStyle::State_Sunken)
        p->fillPath(shape, profile_look::alpha(scheme.onSurface, 0.12));
    else if (option.state & QStyle::State_MouseOver)
        p->fillPath(shape, profile_look::alpha(scheme.onSurface, 0.08));
    const bool focused = option.state & QStyle::State_HasFocus;
    p->setPen(focused ? QPen(scheme.primary, 2) : QPen(scheme.outlineVariant, 1));
    p->drawPath(shape);

    // Badges: a column at the trailing end of the top row.
    const QFont badges = badgeFont(option.font);
    const QFontMetricsF badgeMetrics(badges);
    qreal badgeWidth = 0;
    QList<std::pair<FreeProfileFeature, QString>> shown;
    for (const QVariant& value : index.data(FreeProfilesListModel::badgesRole).toList()) {
        const auto feature = static_cast<FreeProfileFeature>(value.toInt());
        const QString label = feature == FreeProfileFeature::warpOverProxies      ? texts_.warp
                              : feature == FreeProfileFeature::psiphonOverProxies ? texts_.psiphon
                                                                                  : texts_.fragment;
        shown.append({feature, label});
        // The widest badge sets the width for the whole column, so it has to be known before any
        // badge is drawn; the glyphs then line up on one edge.
        badgeWidth = std::max(badgeWidth, badgeGlyph + badgeGap + badgeMetrics.horizontalAdvance(label));
    }
    const qreal inner = tile.width() - 2 * sidePadding;
    const qreal badgeLeft = tile.left() + sidePadding + inner - badgeWidth;
    p->setFont(badges);
    for (int i = 0; i < shown.size(); ++i) {
        const QRectF line =
            placed(tile, badgeLeft, tile.top() + topPadding + i * badgeLine, badgeWidth, badgeLine, rtl);
        // Reading from right to left, the glyph sits at the right end of the line and the text
        // takes the space to its left.
        const QRectF glyph(rtl ? line.right() - badgeGlyph : line.left(), line.center().y() - badgeGlyph / 2,
                           badgeGlyph, badgeGlyph);
        profile_look::paintGlyph(*p, badgeGlyphOf(shown[i].first), glyph, scheme.primary);
        p->setPen(scheme.primary);
        const QRectF text =
            rtl ? line.adjusted(0, 0, -(badgeGlyph + badgeGap), 0) : line.adjusted(badgeGlyph + badgeGap, 0, 0, 0);
        // The rectangles are already mirrored. AlignAbsolute stops Qt from swapping left and right
        // a second time.
        p->drawText(text, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown[i].second);
    }

    // Title: the leading part of the top row, on one line.
    const QFont title = titleFont(option.font);
    const QFontMetricsF titleMetrics(title);
    // The title gives way to the badges: a tile 240 wide has 208 inside, and badges 70 wide leave
    // 208 - 70 - 8 = 130. With no badges it gets the full width, and a very narrow tile gives 0
    // instead of a negative width.
    const qreal titleWidth = std::max(0.0, inner - (shown.isEmpty() ? 0 : badgeWidth + 8));
    const QRectF titleRect =
        placed(tile, tile.left() + sidePadding, tile.top() + topPadding - 1, titleWidth, titleMetrics.height(), rtl);
    p->setFont(title);
    p->setPen(scheme.onSurface);
    p->drawText(titleRect, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, titleWidth));

    // Tags: the bottom line's trailing end; a line too long for the tile moves back and forth.
    const QFont tags = tagsFont(option.font);
    const QFontMetricsF tagsMetrics(tags);
    const QString tagText = index.data(FreeProfilesListModel::tagsRole).toString();
    const qreal tagsWidth = tagsMetrics.horizontalAdvance(tagText);
    const QRectF tagsBox(tile.left() + sidePadding, tile.bottom() - bottomPadding - tagsMetrics.height(), inner,
                         tagsMetrics.height());
    p->setFont(tags);
    p->setPen(scheme.onSurfaceVariant);
    // Keeps a moving line inside the paddings; otherwise it would run over the outline and into
    // the neighbouring tile.
    p->setClipRect(tagsBox);
    const double overflow = std::max(0.0, tagsWidth - inner);
    // A line that fits is set against the trailing edge, which is the right one from left to
    // right. An overflowing line starts at the left edge instead and is shifted by the offset: 200
    // of text in 168 overflows by 32, and an offset of 32 brings its end to the right edge.
    qreal x = rtl ? tagsBox.left() : tagsBox.right() - tagsWidth;
    if (overflow > 0)
        x = tagsBox.left() - marqueeOffset(marqueeMs_, overflow);
    // Drawing at a point places the baseline there, hence the ascent added to the top of the box.
    p->drawText(QPointF(x, tagsBox.top() + tagsMetrics.ascent()), tagText);
    p->restore();
}

FreeBtnsView::FreeBtnsView(QWidget* parent)
    : QAbstractItemView(parent) {
    setObjectName(u"freeBtns"_s);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // The hovered tile is found from the cursor during painting, so the viewport must be repainted
    // as the mouse enters and leaves.
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    // About 30 frames a second. The interval is only set here; followMarquee() decides when the
    // timer runs.
    frame_.setInterval(33);
    connect(&frame_, &QTimer::timeout, this, [this] {
        // The time is set before the repaint is requested, so all tiles of a frame are drawn at
        // the same moment of the animation.
        if (auto* delegate = qobject_cast<FreeBtnDelegate*>(itemDelegate()))
            delegate->setMarqueeTime(marquee_.elapsed());
        viewport()->update();
    });
    // Mouse clicks join the signal that keyPressEvent() emits, so the owner has one signal to
    // handle.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { Q_EMIT tapped(index.row()); });
}

// Depends on the width of the whole window, not of the viewport. Painting, hit testing and key
// movement all call this, so they agree on the grid.
int FreeBtnsView::columnCount() const {
    return free_btns_layout::columns(window()->width(), model() ? model()->rowCount() : 0);
}

// Gives viewport coordinates: a tile at 200 in the content, scrolled by 150, appears at 50.
QRect FreeBtnsView::tileAt(int row) const {
    return free_btns_layout::tileRect(row, viewport()->width(), columnCount(), isRightToLeft())
        .translated(0, -verticalOffset());
}

QRect FreeBtnsView::visualRect(const QModelIndex& index) const {
    return index.isValid() ? tileAt(index.row()) : QRect();
}

// Scrolls no further than needed and leaves a fully visible tile where it is. With an offset of
// 100 and a viewport 300 high, a tile whose bottom is at 330 moves the offset to 130 plus the
// margin.
void FreeBtnsView::scrollTo(const QModelIndex& index, ScrollHint) {
    if (!index.isValid())
        return;
    const QRect tile = tileAt(index.row());
    const int margin = free_btns_layout::margin;
    if (tile.top() < 0)
        verticalScrollBar()->setValue(verticalOffset() + tile.top() - margin);
    else if (tile.bottom() > viewport()->height())
        verticalScrollBar()->setValue(verticalOffset() + tile.bottom() - viewport()->height() + margin);
}

// The reverse of tileAt(): the scroll offset is added back before the layout is asked. A negative
// row means the point hit no tile.
QModelIndex FreeBtnsView::indexAt(const QPoint& point) const {
    if (!model())
        return {};
    const int row = free_btns_layout::indexAt(point + QPoint(0, verticalOffset()), model()->rowCount(),
                                              viewport()->width(), columnCount(), isRightToLeft());
    return row < 0 ? QModelIndex() : model()->index(row, 0);
}

// With no current tile, whichever movement key is pressed first selects row 0. Afterwards up and
// down step by a whole row of tiles, and the page keys jump to the ends like Home and End.
QModelIndex FreeBtnsView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int count = model() ? model()->rowCount() : 0;
    if (count == 0)
        return {};
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    if (current < 0)
        return model()->index(0, 0);
    const int columns = columnCount();
    // In a right-to-left grid the next entry lies to the left, so the left key has to add one to
    // the row.
    const int sideways = isRightToLeft() ? -1 : 1;
    int next = current;
    switch (action) {
    case MoveUp:
        next = current - columns;
        break;
    case MoveDown:
        next = current + columns;
        break;
    case MoveLeft:
        next = current - sideways;
        break;
    case MoveRight:
        next = current + sideways;
        break;
    case MoveNext:
        next = current + 1;
        break;
    case MovePrevious:
        next = current - 1;
        break;
    case MoveHome:
    case MovePageUp:
        next = 0;
        break;
    case MoveEnd:
    case MovePageDown:
        next = count - 1;
        break;
    }
    // Steps past an end land on the first or last tile: with 3 columns and 7 entries, down from 5
    // aims at 8 and stops at 6.
    return model()->index(std::clamp(next, 0, count - 1), 0);
}

int FreeBtnsView::verticalOffset() const {
    return verticalScrollBar()->value();
}

// Tiles are tapped, not selected, so the two selection overrides have nothing to do.
void FreeBtnsView::setSelection(const QRect&, QItemSelectionModel::SelectionFlags) {}

QRegion FreeBtnsView::visualRegionForSelection(const QItemSelection&) const {
    return {};
}

// The scroll bars are hidden, but the vertical one still holds the offset, so its range must
// follow the content. Content shorter than the viewport gives a range of 0 and no scrolling.
void FreeBtnsView::updateGeometries() {
    const int count = model() ? model()->rowCount() : 0;
    const int height = free_btns_layout::contentHeight(count, columnCount()) + free_btns_layout::margin;
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(24);
    QAbstractItemView::updateGeometries();
}

void FreeBtnsView::paintEvent(QPaintEvent* event) {
    if (!model())
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    // Supplies the font, palette and direction shared by all tiles; the rectangle and state are
    // replaced for each one.
    initViewItemOption(&option);
    const QPoint mouse = viewport()->mapFromGlobal(QCursor::pos());
    // The cursor position alone isn't enough, as the pointer may lie over another widget covering
    // this spot.
    const bool hovering = viewport()->underMouse();
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QRect tile = tileAt(row);
        if (!tile.intersects(event->rect()))
            continue;
        const QModelIndex index = model()->index(row, 0);
        option.rect = tile;
        // Assigned afresh for each row, so the hover or focus flag of one tile doesn't carry over
        // to the next.
        option.state = QStyle::State_Enabled;
        if (hovering && tile.contains(mouse))
            option.state |= QStyle::State_MouseOver;
        if (index == currentIndex() && hasFocus())
            option.state |= QStyle::State_HasFocus;
        itemDelegate()->paint(&painter, option, index);
    }
}

void FreeBtnsView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
        if (currentIndex().isValid()) {
            // Returning here keeps the base class from handling the same key as well. Without a
            // current tile the key is passed on, as are the movement keys, which the base class
            // turns into moveCursor() calls.
            Q_EMIT tapped(currentIndex().row());
            return;
        }
        break;
    default:
        break;
    }
    QAbstractItemView::keyPressEvent(event);
}

void FreeBtnsView::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    updateGeometries();
    followMarquee();
}

void FreeBtnsView::showEvent(QShowEvent* event) {
    QAbstractItemView::showEvent(event);
    updateGeometries();
    followMarquee();
}

void FreeBtnsView::hideEvent(QHideEvent* event) {
    QAbstractItemView::hideEvent(event);
    // Saves repainting a hidden grid. showEvent() checks again and restarts the timer if a line
    // still overflows.
    frame_.stop();
}

void FreeBtnsView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    updateGeometries();
    followMarquee();
}

// Reached when the model replaces its profiles. The count and texts may both have changed, so the
// scroll range and the need for animation are worked out again.
void FreeBtnsView::reset() {
    QAbstractItemView::reset();
    updateGeometries();
    followMarquee();
}

// Called whenever size, visibility or rows change. One overflowing line is enough, so the search
// stops at the first; row 0's width stands for all the tiles.
void FreeBtnsView::followMarquee() {
    const auto* delegate = qobject_cast<FreeBtnDelegate*>(itemDelegate());
    bool overflows = false;
    if (delegate && model() && CustomTextScroll::animated() && isVisible()) {
        const int width = tileAt(0).width();
        for (int row = 0; row < model()->rowCount() && !overflows; ++row)
            overflows = delegate->tagsOverflow(model()->index(row, 0), font(), width) > 0;
    }
    if (overflows) {
        // The clock is started once and then left running, so a resize in mid-movement doesn't
        // throw the lines back to their start.
        if (!marquee_.isValid())
            marquee_.start();
        if (!frame_.isActive())
            frame_.start();
    } else {
        frame_.stop();
    }
}

FreeBtns::FreeBtns(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container) {
    setObjectName(u"freeProfiles"_s);
    const auto t = dialog_support::textsOf(container);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    faces_ = new QStackedWidget(this);
    layout->addWidget(faces_);

    auto* loading = new QWidget(faces_);
    auto* loadingLayout = new QVBoxLayout(loading);
    ring_ = new ProgressRing(36, 4, loading);
    ring_->setObjectName(u"freeProfilesLoading"_s);
    loadingLayout->addWidget(ring_, 0, Qt::AlignCenter);
    // Must remain the first page, as follow() selects it by index 0.
    faces_->addWidget(loading);

    message_ = new QLabel(faces_);
    message_->setObjectName(u"freeProfilesMessage"_s);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setFont(profile_look::font(font(), 12));
    message_->setForegroundRole(QPalette::PlaceholderText);
    faces_->addWidget(message_);

    view_ = new FreeBtnsView(faces_);
    model_ = new FreeProfilesListModel(view_);
    view_->setItemDelegate(
        new FreeBtnDelegate({t->common().warp(), t->common().psiphon(), t->common().fragment()}, view_));
    view_->setModel(model_);
    faces_->addWidget(view_);
    // The view knows only rows, so the profile is looked up in the model at the moment of the tap.
    // Adding it runs detached and the handler returns at once.
    connect(view_, &FreeBtnsView::tapped, this,
            [this](int row) { platform::startDetached(addFreeProfile(container_, model_->profileAt(row))); });

    // All three listeners lead to the same function, which rereads everything it needs, so the
    // order in which the providers change doesn't matter.
    subscriptions_.push_back(container.listen(freeProfilesNotifierProvider, [this](const auto&) { follow(); }));
    subscriptions_.push_back(container.listen(freeProfilesFilteredByRegionProvider, [this](const auto&) { follow(); }));
    subscriptions_.push_back(container.listen(localePreferencesProvider, [this](const auto&) { follow(); }));
    // Shows the state that already exists, as the listeners react to later changes.
    follow();
}

void FreeBtns::showMessage(const QString& text) {
    message_->setText(text);
    faces_->setCurrentWidget(message_);
}

void FreeBtns::follow() {
    const auto t = dialog_support::textsOf(container_);
    const auto shown = container_.read(freeProfilesFilteredByRegionProvider);
    // An error is tested before the value, so it shows the message even if the state also carries
    // entries.
    if (shown.hasError()) {
        showMessage(t->pages().profiles().failedToLoad());
        return;
    }
    const QList<FreeProfile>* entries = shown.valueOrNull();
    // With neither an error nor a value, the list is still loading and the ring is shown.
    if (!entries) {
        faces_->setCurrentIndex(0);
        return;
    }
    // An empty list has two causes. If the unfiltered list is empty or has no value, the general
    // message is shown; if it holds, say, 5 entries and the filter left 0, the message names the
    // region instead.
    if (entries->isEmpty()) {
        const auto all = container_.read(freeProfilesNotifierProvider);
        if (!all.valueOrNull() || all.valueOrNull()->isEmpty())
            showMessage(t->pages().profiles().freeSubNotFound());
        else
            showMessage(t->pages().profiles().freeSubNotFoundForRegion(
                presentName(container_.read(ConfigOptions::region), *t)));
        return;
    }
    // The model is filled before its page is raised, so the grid doesn't appear with the previous
    // rows.
    model_->setProfiles(*entries, container_.read(localePreferencesProvider).name());
    faces_->setCurrentWidget(view_);
}
