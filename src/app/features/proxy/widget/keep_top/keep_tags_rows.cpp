#include "features/proxy/widget/keep_top/keep_tags_rows.h"

#include "core/theme/app_icons.h"
#include "core/theme/widget/current_scheme.h"
#include "features/proxy/keep_top/keep_tags_model.h"
#include "features/proxy/model/shown_group.h"

#include <QPainter>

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

QVariant KeepTagsTileList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case SelectedRole:
        return model_.choices().chosen.contains(QString::fromStdString(outbound(index.row()).tag()));
    case ProxyTileDelegate::PingingRole:
        return beingPinged_(QString::fromStdString(outbound(index.row()).tag()));
    case ProxyTileDelegate::NoDelayRole: {
        const QString tag = QString::fromStdString(outbound(index.row()).tag());
        return !pickRowShowsDelay(model_.info(tag), model_.isLoaded(tag));
    }
    case AsleepRole:
        return model_.paused(QString::fromStdString(outbound(index.row()).tag()));
    default:
        return ProxyListModel::data(index, role);
    }
}

KeepTagsTileDelegate::KeepTagsTileDelegate(QObject* parent) : ProxyTileDelegate(parent) {
    // The pick rows take no tests: a tap anywhere chooses.
    setTestable(false);
}

void KeepTagsTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool chosen = index.data(ProxyListModel::SelectedRole).toBool();
    const bool asleep = index.data(KeepTagsTileList::AsleepRole).toBool();
    painter->save();
    painter->setOpacity(painter->opacity() * (asleep && !chosen ? 0.55 : 1.0));
    ProxyTileDelegate::paint(painter, option, index);
    painter->restore();
    if (!chosen)
        return;
    // The check badge: 18 px in the highlight colour with a ring of the surface colour, 8 px in from the top start.
    const ColorScheme scheme = currentScheme(option.palette);
    const double side = 18;
    const QRectF cell(option.rect);
    const bool rtl = option.direction == Qt::RightToLeft;
    const QRectF badge(rtl ? cell.right() - 8 - side : cell.left() + 8, cell.top() + 4, side, side);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(scheme.surface, 2));
    painter->setBrush(scheme.primary);
    painter->drawEllipse(badge);
    AppIcons::icon(Glyph::check, scheme.onPrimary).paint(painter, badge.adjusted(3.5, 3.5, -3.5, -3.5).toRect());
    painter->restore();
}
