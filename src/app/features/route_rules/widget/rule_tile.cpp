/*
 * Shows the route rules as a list of tiles that can be opened, switched, reordered, copied and
 * deleted. The model holds a copy of the rules and answers for texts and heights, the delegate
 * paints a tile and catches clicks on its switch, and the view turns gestures into calls on the
 * rules notifier. Painting and hit testing take their boxes from one geometry function, so they
 * agree in both reading directions. User actions do not edit the model's rows: a drop only emits a
 * request, and changes arrive as a whole new list through setRules.
 */
#include "features/route_rules/widget/rule_tile.h"

#include "async/detached.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/current_scheme.h"
#include "features/route_rules/builtin_rule.h"
#include "features/route_rules/rule_presentation.h"
#include "features/route_rules/rules_notifier.h"
#include "gen/translations.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// A type of the app's own, so that drops of other data are refused; the payload is just a row
// number.
constexpr auto ruleMime = "application/x-quillmarsh-rule-row";
const QColor green700(0x38, 0x8E, 0x3C);

// The default covers direct, direct with fragment and any value without a case of its own;
// outboundColor groups them in the same way, so icon and colour match.
Glyph outboundGlyph(config::Outbound outbound) {
    switch (outbound) {
    case config::block:
        return Glyph::block;
    case config::proxy:
        return Glyph::vpnLock;
    default:
        return Glyph::exitToApp;
    }
}

QColor outboundColor(config::Outbound outbound, const ColorScheme& scheme) {
    switch (outbound) {
    case config::block:
        return scheme.error;
    case config::proxy:
        return scheme.primary;
    default:
        return green700;
    }
}

// Reflects a box inside its row. QRect's right() is the last pixel inside, so left + right −
// box.right() is the new left edge: in a row from 0 to 399, a box from 8 to 31 moves to 368..391,
// again 8 away from its edge.
QRect mirrored(const QRect& box, const QRect& row, bool rtl) {
    if (!rtl)
        return box;
    return QRect(row.left() + row.right() - box.right(), box.top(), box.width(), box.height());
}

} // namespace

// Lays the tile out left to right and mirrors it at the end if needed. In a row 400 wide starting
// at 0, the handle takes 8..31 and the text starts at 44; with the lock at 38..53 it starts at 66.
// The switch starts at 400 − 16 − 52 = 332 and the subtitle ends 12 before it. The + 1 after
// right() steps from the last pixel inside to the first one outside.
RuleTileGeometry RuleTileGeometry::of(const QRect& row, bool builtin, bool rtl) {
    RuleTileGeometry g;
    const int top = row.top();
    const int l = row.left();
    g.handle = QRect(l + 8, top + 20, 24, 24);
    g.lock = builtin ? QRect(g.handle.right() + 1 + 6, top + 24, 16, 16) : QRect();
    const int textLeft = (builtin ? g.lock.right() + 1 : g.handle.right() + 1) + 12;
    g.toggle = QRect(row.right() + 1 - 16 - 52, top + 16, 52, 32);
    const int textRight = g.toggle.left() - 12;
    g.icon = QRect(textLeft, top + 12, 14, 14);
    g.title = QRect(g.icon.right() + 1 + 4, top + 10, textRight - g.icon.right() - 4, 18);
    g.subtitle = QRect(textLeft, top + 30, textRight - textLeft, 24);
    g.chips = QRect(l, top + topHeight - 4, row.width(), rule_chips::stripHeight);
    if (rtl) {
        for (QRect* box : {&g.handle, &g.lock, &g.icon, &g.title, &g.subtitle, &g.toggle, &g.chips}) {
            // A rule that is not built-in has no lock, and its box stays null.
            if (!box->isNull())
                *box = mirrored(*box, row, true);
        }
    }
    return g;
}

// --- RuleListModel ---

RuleListModel::RuleListModel(std::shared_ptr<const Translations> texts, QObject* parent)
    : QAbstractListModel(parent)
    , texts_(std::move(texts))
    , labels_(rule_presentation::chipLabels(*texts_)) {}

// Takes over a new list with as little signalling as it can. A different length resets the model;
// the same length is compared row by row, so a move shows up as changed rows: taking row 1 to just
// before row 3 changes rows 1 and 2. A new region marks all rows, because the names of built-in
// rules depend on it.
void RuleListModel::setRules(const QList<config::Rule>& rules, Region region) {
    const bool regionChanged = region != region_;
    region_ = region;
    if (rules.size() != rules_.size()) {
        beginResetModel();
        rules_ = rules;
        endResetModel();
        return;
    }
    bool heightsChanged = false;
    QList<int> changed;
    for (qsizetype i = 0; i < rules.size(); ++i) {
        if (regionChanged || rules[i].SerializeAsString() != rules_[i].SerializeAsString()) {
            // A tile's height depends only on whether it has chips. This has to be compared before
            // rules_ is replaced, while the old rule is still there.
            heightsChanged |= rule_presentation::detailChipsValue(rules[i]).isEmpty() !=
                              rule_presentation::detailChipsValue(rules_[i]).isEmpty();
            changed << int(i);
        }
    }
    // The layout signals must enclose the replacement: the views are warned, the rows change, then
    // the tiles are placed with their new heights.
    if (heightsChanged)
        Q_EMIT layoutAboutToBeChanged();
    rules_ = rules;
    if (heightsChanged)
        Q_EMIT layoutChanged();
    // Sent after the replacement, since views read the new data in response.
    for (int row : changed)
        Q_EMIT dataChanged(index(row), index(row));
}

// Keys and values both go through the label table; what has no label, such as a domain typed by
// the user, is shown as it is.
QList<ChipText> RuleListModel::chipsOf(int row) const {
    QList<ChipText> chips;
    for (const auto& chip : rule_presentation::detailChipsValue(rules_.at(row)))
        chips.append({labels_.value(chip.key, chip.key), labels_.value(chip.value, chip.value)});
    return chips;
}

QString RuleListModel::subtitleOf(int row) const {
    const auto& rule = rules_.at(row);
    if (const auto builtin = builtinRuleOf(rule))
        return present(*builtin, *texts_, region_);
    return QString::fromStdString(rule.name());
}

QString RuleListModel::outboundLabelOf(int row) const {
    return rule_presentation::outboundLabel(rules_.at(row).outbound(), *texts_);
}

// Adds up the same heights that SizeHintRole reports, so the sum matches the rows as laid out.
// Both must keep the same test for chips.
int RuleListModel::contentHeight() const {
    int height = 0;
    for (const auto& rule : rules_)
        height += RuleTileGeometry::height(!rule_presentation::detailChipsValue(rule).isEmpty());
    return height;
}

int RuleListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(rules_.size());
}

QVariant RuleListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rules_.size())
        return {};
    const auto& rule = rules_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return subtitleOf(index.row());
    case Qt::AccessibleTextRole:
        // Puts the outbound first, since a screen reader gets neither the icon nor its colour.
        return QString(outboundLabelOf(index.row()) + u": "_s + subtitleOf(index.row()));
    case BuiltinRole:
        return builtinRuleOf(rule).has_value();
    case EnabledRole:
        return rule.enabled();
    case Qt::SizeHintRole:
        return QSize(0, RuleTileGeometry::height(!rule_presentation::detailChipsValue(rule).isEmpty()));
    default:
        return {};
    }
}

// Only the space outside the rows, the invalid index, accepts drops. Rows do not, which makes a
// drop land between two tiles and not on one.
Qt::ItemFlags RuleListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList RuleListModel::mimeTypes() const {
    return {QString::fromLatin1(ruleMime)};
}

// Returns a new object that belongs to the caller. One row is enough, as the view allows a single
// selection.
QMimeData* RuleListModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(ruleMime), QByteArray::number(indexes.first().row()));
    return data;
}

// Turns a drop into a reorder request. In A B C D, dragging A between B and C gives from 0 and to
// 2. For B, from 1, the targets 1 and 2 are the gaps on either side of it, so nothing is asked
// for. A drop in the empty space below has row −1 and no parent and counts as the end.
bool RuleListModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) {
    if (!data || !data->hasFormat(QString::fromLatin1(ruleMime)))
        return false;
    bool ok = false;
    const int from = data->data(QString::fromLatin1(ruleMime)).toInt(&ok);
    // The number was written when the drag began and the list may have become shorter since, so it
    // is checked against the current rows.
    if (!ok || from < 0 || from >= rules_.size())
        return false;
    // The drop goes before row (counted before the move); dropping onto a row puts it there.
    const int to = std::clamp(row >= 0 ? row : (parent.isValid() ? parent.row() : int(rules_.size())), 0,
                              int(rules_.size()));
    if (to != from && to != from + 1)
        Q_EMIT reorderRequested(from, to);
    // The store's new list replaces the rows; nothing is removed by the view.
    return false;
}

// --- RuleTileDelegate ---

QSize RuleTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    return index.data(Qt::SizeHintRole).toSize().expandedTo(QSize(0, RuleTileGeometry::topHeight));
}

void RuleTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast needs the view to use RuleListModel directly; a proxy model in between would break
    // it.
    const auto* model = static_cast<const RuleListModel*>(index.model());
    const auto& rule = model->rule(index.row());
    const bool rtl = option.direction == Qt::RightToLeft;
    const bool builtin = index.data(RuleListModel::BuiltinRole).toBool();
    const ColorScheme scheme = currentScheme(option.palette);
    const auto g = RuleTileGeometry::of(option.rect, builtin, rtl);
    // Pairs with the restore at the end, so that fonts, pens and the chips' clip do not leak into
    // the next tile.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
        QColor layer = scheme.onSurface;
        // Focus wins over hover when a tile has both.
        layer.setAlphaF(option.state & QStyle::State_HasFocus ? 0.10f : 0.08f);
        painter->fillRect(option.rect, layer);
    }
    AppIcons::icon(static_cast<Glyph>(0xe945), scheme.onSurfaceVariant).paint(painter, g.handle); // drag indicator
    if (builtin)
        AppIcons::icon(Glyph::lock, scheme.onSurfaceVariant).paint(painter, g.lock);
    const QColor color = outboundColor(rule.outbound(), scheme);
    const Glyph outboundIcon = outboundGlyph(rule.outbound());
    if (rtl && outboundIcon == Glyph::exitToApp) {
        // The arrow points along the reading direction: mirrored right to left.
        painter->save();
        // Flips around the icon's own middle: x becomes left + right + 1 − x. For an icon at
        // 44..57 the edges 44 and 58 change places, so it stays in its box.
        painter->translate(g.icon.left() + g.icon.right() + 1, 0);
        painter->scale(-1, 1);
        AppIcons::icon(outboundIcon, color).paint(painter, g.icon);
        painter->restore();
    } else {
        AppIcons::icon(outboundIcon, color).paint(painter, g.icon);
    }
    QFont label = option.font;
    label.setWeight(QFont::DemiBold);
    label.setPointSizeF(label.pointSizeF() * 0.9);
    painter->setFont(label);
    painter->setPen(color);
    const QString outbound = model->outboundLabelOf(index.row());
    painter->drawText(g.title, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), outbound);
    QFont body = option.font;
    body.setPointSizeF(body.pointSizeF() * 1.1);
    painter->setFont(body);
    painter->setPen(scheme.onSurface);
    // Measured with the enlarged font that draws it; the metrics of option.font would cut the text
    // too late.
    const QString subtitle = QFontMetrics(body).elidedText(model->subtitleOf(index.row()), Qt::ElideRight,
                                                           g.subtitle.width());
    painter->drawText(g.subtitle, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), subtitle);

    // The switch, as the style draws switches: a 52 × 32 track with a round thumb.
    const bool on = rule.enabled();
    const QRectF track = QRectF(g.toggle).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(on ? Qt::NoPen : QPen(scheme.outline, 2));
    painter->setBrush(on ? scheme.primary : scheme.surfaceContainerHighest);
    painter->drawRoundedRect(track, 16, 16);
    const qreal thumb = on ? 24 : 16;
    // The thumb sits at the right when exactly one of "on" and "right to left" holds: on in left
    // to right, off in right to left. For a switch starting at 332 the track runs from 332.5 to
    // 383.5, and the centre is 367.5 at the right or 348.5 at the left.
    const bool thumbAtEnd = on != rtl;
    const QPointF centre(thumbAtEnd ? track.right() - 16 : track.left() + 16, track.center().y());
    painter->setPen(Qt::NoPen);
    painter->setBrush(on ? scheme.onPrimary : scheme.outline);
    painter->drawEllipse(centre, thumb / 2, thumb / 2);

    const auto chips = model->chipsOf(index.row());
    if (!chips.isEmpty()) {
        // The chips are measured with option.font, so the painter has to be set back to it from
        // the larger subtitle font.
        painter->setFont(option.font);
        // Cuts the chip that runs over the edge of the tile.
        painter->setClipRect(g.chips.adjusted(0, 0, 0, 0));
        const QFontMetrics metrics(option.font);
        const int top = g.chips.top() + (rule_chips::stripHeight - rule_chips::chipHeight) / 2;
        // x is the distance from the reading start, the same in both directions. Chips 60 and 80
        // wide start at 16 and 16 + 60 + 8 = 84, and a third would start at 172. From right to
        // left, in a strip ending at 399, the first one is drawn at 400 − 16 − 60 = 324.
        int x = rule_chips::edge;
        for (const auto& chip : chips) {
            const int w = rule_chips::chipWidth(metrics, chip);
            const int left = rtl ? g.chips.right() + 1 - x - w : g.chips.left() + x;
            rule_chips::paintChip(*painter, QRectF(left, top, w, rule_chips::chipHeight), chip, scheme, rtl);
            x += w + rule_chips::gap;
            // Chips further on lie outside the strip, so a rule with thousands of values costs no
            // more painting than fits the width.
            if (x > g.chips.width())
                break;
        }
    }
    painter->restore();
}

// Claims left presses, releases and double clicks on the switch and leaves other events to the
// view. Only the release asks for the change, so one click makes one request. Returning true tells
// the view that the delegate has handled the event.
bool RuleTileDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease &&
        event->type() != QEvent::MouseButtonDblClick)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const auto g = RuleTileGeometry::of(option.rect, index.data(RuleListModel::BuiltinRole).toBool(),
                                        option.direction == Qt::RightToLeft);
    // The target is larger than the switch: 52 × 32 grows to 60 × 48. The box is computed with the
    // same inputs as in paint, so it also follows the mirrored layout.
    if (mouse->button() != Qt::LeftButton || !g.toggle.adjusted(-4, -8, 4, 8).contains(mouse->position().toPoint()))
        return false;
    if (event->type() == QEvent::MouseButtonRelease)
        Q_EMIT toggleRequested(index.row());
    return true;
}

// --- RuleListView ---

RuleListView::RuleListView(platform::ProviderContainer& container, RuleListModel* model, QWidget* parent)
    : QListView(parent)
    , container_(container)
    , model_(model) {
    setObjectName(u"rules"_s);
    setModel(model);
    // setItemDelegate does not take ownership; the view as parent deletes the delegate.
    auto* tile = new RuleTileDelegate(this);
    setItemDelegate(tile);
    setFrameShape(QFrame::NoFrame);
    // Lets mouse moves arrive with no button down, for the hover layer of the tiles.
    setMouseTracking(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSpacing(0);
    connect(tile, &RuleTileDelegate::toggleRequested, this, &RuleListView::toggle);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) { openRule(index.row()); });
    connect(this, &QListView::activated, this, [this](const QModelIndex& index) {
        // A click already opened it where a single click activates.
        if (!style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, this))
            openRule(index.row());
    });
}

// Rules are addressed by their list_order, not by the row, which is only a position in the view.
void RuleListView::openRule(int row) {
    if (row < 0 || row >= model_->rowCount())
        return;
    if (platform::Router* router = container_.read(appRouterNotifierProvider))
        platform::startDetached(router->goNamed(
            u"rule"_s, {{u"orderId"_s, QString::number(model_->rule(row).list_order())}}));
}

void RuleListView::toggle(int row) {
    if (row < 0 || row >= model_->rowCount())
        return;
    // A reference into the model's list. Both arguments are read from it before the call; it must
    // not be used afterwards, because the update can replace that list.
    const auto& rule = model_->rule(row);
    try {
        container_.notifier(rulesNotifierProvider).updateEnabled(!rule.enabled(), rule.list_order());
    } catch (...) {
        container_.read(inAppNotificationControllerProvider)
            ->showErrorToast(dialog_support::textsOf(container_)->errors().unexpected());
    }
}

// Opens the menu without blocking; it deletes itself when closed. Built-in rules get no delete
// entry, the same limit that the Delete key keeps. The actions carry the row and look the rule up
// when chosen.
void RuleListView::showActions(int row, const QPoint& globalPosition) {
    if (row < 0 || row >= model_->rowCount())
        return;
    const auto texts = dialog_support::textsOf(container_);
    auto* menu = new QMenu(this);
    menu->setObjectName(u"ruleActions"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* duplicate = menu->addAction(AppIcons::icon(Glyph::contentCopy), texts->pages().settings().routing().routeRule().duplicate(),
                                      this, [this, row] { handleDuplicate(row); });
    duplicate->setObjectName(u"duplicate"_s);
    if (!model_->data(model_->index(row), RuleListModel::BuiltinRole).toBool()) {
        auto* remove = menu->addAction(AppIcons::icon(Glyph::deleteOutline), texts->pages().settings().routing().routeRule().delete_(),
                                       this, [this, row] { handleDelete(row); });
        remove->setObjectName(u"delete"_s);
    }
    menu->popup(globalPosition);
}

// On success it moves straight to the copy's page; on failure it stays in the list and shows an
// error.
void RuleListView::handleDuplicate(int row) {
    quint32 copy = 0;
    try {
        copy = container_.notifier(rulesNotifierProvider).duplicateRule(model_->rule(row).list_order());
    } catch (...) {
        container_.read(inAppNotificationControllerProvider)
            ->showErrorToast(dialog_support::textsOf(container_)->errors().unexpected());
        return;
    }
    if (platform::Router* router = container_.read(appRouterNotifierProvider))
        platform::startDetached(router->goNamed(u"rule"_s, {{u"orderId"_s, QString::number(copy)}}));
}

void RuleListView::handleDelete(int row) {
    if (row < 0 || row >= model_->rowCount())
        return;
    const auto texts = dialog_support::textsOf(container_);
    const auto& confirm = texts->dialogs().confirmation().routeRule().delete_();
    // Id and name are taken before the question is asked. The rows can change while the dialog is
    // open, so the deletion goes by id and not by row.
    const quint32 orderId = model_->rule(row).list_order();
    const QString name = model_->subtitleOf(row);
    QPointer<RuleListView> self(this);
    // The coroutine works on parameters, copied into its frame, since captures would not outlive
    // the first suspension. After the answer the view may be gone, which the QPointer shows.
    platform::startDetached([](QCoro::Task<bool> asking, QPointer<RuleListView> view, quint32 id) -> QCoro::Task<void> {
        if (!co_await asking || !view)
            co_return;
        try {
            view->container_.notifier(rulesNotifierProvider).deleteRule(id);
        } catch (...) {
            // The store keeps the new list in memory and logs the write.
        }
    }(container_.notifier(dialogNotifierProvider)
          .showConfirmation(confirm.title(), confirm.msg(name), std::nullopt, texts->common().delete_()),
                               self, orderId));
}

void RuleListView::contextMenuEvent(QContextMenuEvent* event) {
    // With the mouse, the tile under the pointer counts and not the current one; a click on empty
    // space opens no menu.
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid())
            showActions(index.row(), event->globalPos());
        return;
    }
    // From the keyboard: at the centre of the current tile.
    const QModelIndex index = currentIndex();
    if (index.isValid())
        showActions(index.row(), viewport()->mapToGlobal(visualRect(index).center()));
}

// Takes both positions as counted before the move, with to as the gap the rule goes into. Moving
// down, the rule's own removal shifts the target up by one: from 2 to 4 it lands at 3, while from
// 2 to 1 it lands at 1. The current index is set to the landing row so that repeated key presses
// carry the same rule along. After a failure it stays where it was.
void RuleListView::reorder(int from, int to) {
    try {
        container_.notifier(rulesNotifierProvider).reorder(from, to);
    } catch (...) {
        return;
    }
    const int landed = to > from ? to - 1 : to;
    setCurrentIndex(model_->index(landed));
}

// Handles its shortcuts only with exactly the modifiers named. Everything else, including Ctrl+Up
// on the first row, Ctrl+Down on the last and Delete on a built-in rule, goes on to QListView.
void RuleListView::keyPressEvent(QKeyEvent* event) {
    const int row = currentIndex().row();
    if (row >= 0 && event->modifiers() == Qt::ControlModifier) {
        if (event->key() == Qt::Key_Up && row > 0) {
            reorder(row, row - 1);
            return;
        }
        if (event->key() == Qt::Key_Down && row + 1 < model_->rowCount()) {
            // The gap is counted before the move: row + 1 is the gap just below the rule itself
            // and would change nothing, so one step down is row + 2. With four rows, row 2 asks
            // for 4, the end of the list.
            reorder(row, row + 2);
            return;
        }
    }
    if (row >= 0 && event->modifiers() == Qt::NoModifier) {
        if (event->key() == Qt::Key_Space) {
            toggle(row);
            return;
        }
        if (event->key() == Qt::Key_Delete && !model_->data(currentIndex(), RuleListModel::BuiltinRole).toBool()) {
            handleDelete(row);
            return;
        }
    }
    QListView::keyPressEvent(event);
}
