#include "features/proxy/widget/proxy_tile_delegate.h"

#include "core/theme/app_icons.h"
#include "core/theme/widget/current_scheme.h"
#include "features/proxy/model/outbound_rules.h"
#include "features/proxy/model/proxy_list_model.h"
#include "features/proxy/model/proxy_tile_look.h"
#include "features/proxy/widget/ip_country_flag.h"
#include "gen/translations.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <kcore.pb.h>

struct ProxyRowPalette {
    QColor onSurface;
    QColor muted;
    QColor accent;
    QColor warning;
    QColor failure;
    QColor surface;
    bool dark = false;
};

namespace {

QColor tileFaded(QColor color, double opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

} // namespace

ProxyTileDelegate::ProxyTileDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , iconFont_(AppIcons::fontFamily()) {
    iconFont_.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
}

void ProxyTileDelegate::setTranslations(std::shared_ptr<const Translations> translations) {
    translations_ = std::move(translations);
    // The badge: lock, gap, its text, padding.
    QFont badgeFont;
    badgeFont.setPixelSize(11);
    badgeFont.setWeight(QFont::DemiBold);
    const QString text = translations_ ? translations_->pages().proxies().insecure().badge() : QString();
    badgeWidth_ = 18 + QFontMetricsF(badgeFont).horizontalAdvance(text) + 8;
}

QSize ProxyTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(proxyColumnWidth, proxyTileHeight);
}

void ProxyTileDelegate::paintGlyph(QPainter& painter, const QRectF& box, char16_t glyph, const QColor& color) const {
    QFont font = iconFont_;
    font.setPixelSize(qRound(box.height()));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString(QChar(glyph)));
}

const QPixmap& ProxyTileDelegate::flagPixmap(const QString& code, int side, qreal dpr) const {
    const QString key = code + QLatin1Char('/') + QString::number(side) + QLatin1Char('@') + QString::number(dpr);
    auto found = flags_.find(key);
    if (found != flags_.end())
        return *found;
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 8, 8);
    painter.setClipPath(clip);
    QSvgRenderer renderer(IPCountryFlag::flagAsset(code));
    // The flag keeps its proportions, centred and cut to the square.
    const QSizeF natural = renderer.defaultSize().isEmpty() ? QSizeF(4, 3) : QSizeF(renderer.defaultSize());
    const double scale = std::max(side / natural.width(), side / natural.height());
    const QSizeF drawn = natural * scale;
    renderer.render(&painter, QRectF((side - drawn.width()) / 2, (side - drawn.height()) / 2, drawn.width(),
                                     drawn.height()));
    painter.end();
    return *flags_.insert(key, pixmap);
}

void ProxyTileDelegate::paintFlag(QPainter& painter, const QRectF& box, const kcore::OutboundInfo& info,
                                  const QColor& onSurface, const QColor&, qreal dpr) const {
    const auto look = flagLookOf(info, pingStyle_);
    const QString code = QString::fromStdString(info.ipinfo().country_code());
    switch (look) {
    case FlagLook::flag:
    case FlagLook::cached:
    case FlagLook::reconnecting: {
        painter.save();
        if (look != FlagLook::flag)
            painter.setOpacity(painter.opacity() * (look == FlagLook::cached ? 0.35 : 0.45));
        painter.drawPixmap(box.topLeft(), flagPixmap(code, qRound(box.width()), dpr));
        painter.restore();
        if (look == FlagLook::reconnecting) {
            const QRectF badge(box.right() - 13, box.bottom() - 13, 15.6, 15.6);
            painter.setPen(Qt::NoPen);
            painter.setBrush(rowWarningColor(onSurface.lightness() > 128));
            painter.drawEllipse(badge);
            paintGlyph(painter, badge.adjusted(3, 3, -3, -3), static_cast<char16_t>(Glyph::sync), Qt::white);
        }
        return;
    }
    case FlagLook::empty:
    case FlagLook::bone: {
        const QRectF square(box.center().x() - 16, box.center().y() - 16, 32, 32);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tileFaded(onSurface, look == FlagLook::empty ? 0.07 : 0.12));
        painter.drawRoundedRect(square, 8, 8);
        return;
    }
    }
}

void ProxyTileDelegate::paintLogo(QPainter& painter, const QRectF& box, const QColor& color, int lit,
                                  bool loading) const {
    // Three strips of a signal mark, lit from the left; the still frame of the loading loop has none lit.
    const double widths[] = {0.275, 0.4375, 0.2875};
    const double heights[] = {0.45, 0.72, 1.0};
    double x = box.left();
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        const double w = box.width() * widths[i];
        const double h = box.height() * heights[i];
        const bool on = !loading && i < lit;
        painter.setBrush(on ? color : tileFaded(color, 0.25));
        painter.drawRoundedRect(QRectF(x + 0.75, box.bottom() - h, w - 1.5, h), 1, 1);
        x += w;
    }
}

void ProxyTileDelegate::paintPing(QPainter& painter, const QRectF& box, const kcore::OutboundInfo& info,
                                  bool pinging, const ProxyRowPalette& colors) const {
    const auto look = pingLookOf(info, pingStyle_, pinging, showDelay_);
    const QColor tint = [&] {
        switch (look.tint) {
        case PingLook::Tint::delay:
            return delayColor(look.number, colors.dark);
        case PingLook::Tint::failure:
            return colors.failure;
        case PingLook::Tint::muted:
            return colors.muted;
        case PingLook::Tint::accent:
            return colors.accent;
        case PingLook::Tint::warning:
            return colors.warning;
        }
        return colors.muted;
    }();
    const bool rtl = painter.layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment end = Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    const QRectF inner = box.adjusted(6, 0, -6, 0);
    // The end of the area, where one-piece looks sit.
    const auto atEnd = [&](double side) {
        const double x = rtl ? inner.left() : inner.right() - side;
        return QRectF(x, inner.center().y() - side / 2, side, side);
    };
    painter.save();
    painter.setOpacity(painter.opacity() * look.opacity);
    QFont font = painter.font();
    switch (look.kind) {
    case PingLook::Kind::empty:
        break;
    case PingLook::Kind::number: {
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(tint);
        painter.drawText(inner, end, QString::number(look.number) + QStringLiteral(" ms"));
        break;
    }
    case PingLook::Kind::cross:
        paintGlyph(painter, atEnd(18), static_cast<char16_t>(Glyph::close), tint);
        break;
    case PingLook::Kind::signal:
    case PingLook::Kind::loading: {
        const QRectF logo = atEnd(13).translated(rtl ? 4 : -4, 0);
        paintLogo(painter, logo, tint, look.litStrips, look.kind == PingLook::Kind::loading);
        if (look.failedBadge || look.syncBadge) {
            const QRectF badge(logo.left() - 9 + 0, logo.top() - 5, 12, 12);
            painter.setPen(QPen(colors.surface, 1.5));
            painter.setBrush(tint);
            painter.drawEllipse(badge);
            paintGlyph(painter, badge.adjusted(2, 2, -2, -2),
                       static_cast<char16_t>(look.failedBadge ? Glyph::close : Glyph::sync), colors.surface);
        }
        break;
    }
    case PingLook::Kind::searching:
        paintGlyph(painter, atEnd(17), static_cast<char16_t>(Glyph::search), tint);
        break;
    case PingLook::Kind::failedText:
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(tint);
        painter.drawText(inner, end, translations_ ? translations_->pages().proxies().status().failed() : QString());
        break;
    case PingLook::Kind::resting: {
        painter.setOpacity(1);
        const QRectF moon = atEnd(16);
        paintGlyph(painter, moon, static_cast<char16_t>(Glyph::bedtime), colors.muted);
        const QRectF rest = rtl ? QRectF(moon.right() + 6, inner.top(), inner.right() - moon.right() - 6, inner.height())
                                : QRectF(inner.left(), inner.top(), moon.left() - 6 - inner.left(), inner.height());
        painter.setOpacity(0.55);
        if (look.number > 0) {
            font.setPixelSize(14);
            font.setWeight(QFont::DemiBold);
            painter.setFont(font);
            painter.setPen(delayColor(look.number, colors.dark));
            painter.drawText(rest, end, QString::number(look.number));
        } else if (look.restingCross) {
            const double x = rtl ? rest.left() : rest.right() - 16;
            paintGlyph(painter, QRectF(x, rest.center().y() - 8, 16, 16), static_cast<char16_t>(Glyph::close),
                       colors.failure);
        }
        break;
    }
    }
    painter.restore();
}

void ProxyTileDelegate::paintChip(QPainter& painter, const QRectF& box, const kcore::OutboundInfo& info,
                                  const ProxyRowPalette& colors, bool dark) const {
    const auto chip = speedChipOf(info);
    const bool rtl = painter.layoutDirection() == Qt::RightToLeft;
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setWeight(QFont::Bold);
    const QFontMetricsF metrics(font);
    QFont unitFont = painter.font();
    unitFont.setPixelSize(chip.both ? 8 : 9);
    const QFontMetricsF unitMetrics(unitFont);

    struct Piece {
        enum Kind { isGlyph, isText, isUnit } kind;
        char16_t glyph = 0;
        QString text;
        QColor color;
        double size = 0;
        double opacity = 1;
    };
    std::vector<Piece> pieces;
    const auto part = [&](bool upload) {
        const qint64 speed = upload ? info.upload_speed() : info.download_speed();
        const bool testing = upload ? info.upload_testing() : info.download_testing();
        const bool cached = upload ? info.upload_speed_cached() : info.download_speed_cached();
        const QColor color = testing ? colors.accent
                             : speed < 0 ? colors.failure
                             : speed > 0 ? uploadSpeedColor(speed, dark)
                                         : colors.muted;
        const double opacity = cached && !testing ? 0.45 : 1;
        pieces.push_back({Piece::isGlyph, static_cast<char16_t>(upload ? Glyph::arrowUpward : Glyph::arrowDownward), {},
                          color, 10, opacity});
        if (testing)
            pieces.push_back({Piece::isGlyph, static_cast<char16_t>(Glyph::sync), {}, color, 9, opacity});
        else if (speed < 0)
            pieces.push_back({Piece::isGlyph, static_cast<char16_t>(Glyph::close), {}, color, 12, opacity});
        else if (speed > 0)
            pieces.push_back({Piece::isText, 0, formatMbps(speed), color, 0, opacity});
    };
    if (chip.bothFailed) {
        const double opacity = info.upload_speed_cached() && info.download_speed_cached() ? 0.45 : 1;
        pieces.push_back({Piece::isGlyph, static_cast<char16_t>(Glyph::speed), {}, colors.failure, 13, opacity});
        pieces.push_back({Piece::isGlyph, static_cast<char16_t>(Glyph::close), {}, colors.failure, 12, opacity});
    } else {
        if (chip.neither)
            pieces.push_back({Piece::isGlyph, static_cast<char16_t>(Glyph::speed), {}, colors.muted, 13, 1});
        if (chip.hasUpload)
            part(true);
        if (chip.hasDownload)
            part(false);
        if (info.upload_speed() > 0 || info.download_speed() > 0) {
            const bool allCached = (!chip.hasUpload || info.upload_speed_cached()) &&
                                   (!chip.hasDownload || info.download_speed_cached()) && !chip.testing;
            pieces.push_back({Piece::isUnit, 0, QStringLiteral(" Mbps"), colors.muted, 0, allCached ? 0.45 : 1});
        }
    }
    double width = 12;
    for (const auto& piece : pieces)
        width += piece.kind == Piece::isGlyph ? piece.size + 2
                 : piece.kind == Piece::isText ? metrics.horizontalAdvance(piece.text) + 1
                                             : unitMetrics.horizontalAdvance(piece.text);
    const double scale = std::min(1.0, box.width() / width);
    const double drawnWidth = width * scale;
    const QRectF pill(rtl ? box.left() : box.right() - drawnWidth, box.top(), drawnWidth, box.height());
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(tileFaded(colors.onSurface, 0.06));
    painter.drawRoundedRect(pill, 6, 6);
    painter.translate(pill.left() + 6 * scale, pill.top());
    painter.scale(scale, 1);
    double x = 0;
    for (const auto& piece : pieces) {
        painter.setOpacity(piece.opacity);
        if (piece.kind == Piece::isGlyph) {
            paintGlyph(painter, QRectF(x, (box.height() - piece.size) / 2, piece.size, piece.size), piece.glyph,
                       piece.color);
            x += piece.size + 2;
        } else {
            const bool unit = piece.kind == Piece::isUnit;
            painter.setFont(unit ? unitFont : font);
            painter.setPen(piece.color);
            const double w = (unit ? unitMetrics : metrics).horizontalAdvance(piece.text) + (unit ? 0 : 1);
            painter.drawText(QRectF(x, 0, w, box.height()), Qt::AlignVCenter | Qt::AlignLeft, piece.text);
            x += w;
        }
    }
    painter.restore();
}

QRectF ProxyTileDelegate::badgeRect(const QRectF& subtitle, bool rightToLeft) const {
    const double width = std::min(badgeWidth_, subtitle.width());
    return QRectF(rightToLeft ? subtitle.right() - width : subtitle.left(), subtitle.top() + 1, width,
                  subtitle.height() - 2);
}

void ProxyTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* info = index.data(ProxyListModel::OutboundRole).value<const kcore::OutboundInfo*>();
    if (!info)
        return;
    const bool selected = index.data(ProxyListModel::SelectedRole).toBool();
    const bool pinging = index.data(PingingRole).toBool();
    const bool pinned = index.data(PinnedRole).toBool();
    const bool rtl = option.direction == Qt::RightToLeft;
    const ColorScheme scheme = currentScheme(option.palette);
    const bool dark = scheme.brightness == Brightness::dark;
    const ProxyRowPalette colors{scheme.onSurface,     scheme.onSurfaceVariant, scheme.primary, rowWarningColor(dark),
                            rowFailureColor(dark), scheme.surface,          dark};
    const auto state = OutboundInfoCard::rowState(*info);
    const bool dimmed = isDimmed(state);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setLayoutDirection(option.direction);
    const QRectF cell(option.rect);
    const QRectF card = cell.adjusted(4, 2, -4, -2);
    painter->setPen(Qt::NoPen);
    if (selected) {
        painter->setBrush(scheme.primaryContainer.isValid() ? scheme.primaryContainer : scheme.primary);
        painter->drawRoundedRect(card, 12, 12);
    }
    if (option.state & QStyle::State_MouseOver) {
        painter->setBrush(tileFaded(scheme.onSurface, 0.05));
        painter->drawRoundedRect(card, 12, 12);
    }
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Selected)) {
        painter->setPen(QPen(scheme.primary, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(card.adjusted(1, 1, -1, -1), 11, 11);
        painter->setPen(Qt::NoPen);
    }

    const bool withSpeeds = speedsShown(*info);
    const auto g = proxyTileGeometry(cell, rtl, withSpeeds);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1;

    painter->save();
    if (dimmed)
        painter->setOpacity(0.4);
    paintFlag(*painter, g.flag, *info, scheme.onSurface, scheme.primary, dpr);
    painter->restore();
    if (pinned) {
        painter->setPen(QPen(scheme.surface, 1.5));
        painter->setBrush(scheme.primary);
        painter->drawEllipse(g.pin);
        paintGlyph(*painter, g.pin.adjusted(3, 3, -3, -3), static_cast<char16_t>(Glyph::pushPin), scheme.onPrimary);
    }

    const QColor ink = selected ? scheme.onPrimaryContainer : scheme.onSurface;
    QFont titleFont = option.font;
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::Medium);
    painter->setFont(titleFont);
    painter->setPen(dimmed ? tileFaded(ink, 0.4) : ink);
    const Qt::Alignment start = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const QString title = QFontMetricsF(titleFont).elidedText(OutboundInfoCard::nameWithDetour(*info), Qt::ElideRight,
                                                              g.title.width());
    painter->drawText(g.title, start, title);

    // Subtitle: the insecure badge, the protocol, the connecting status.
    QRectF subtitle = g.subtitle;
    QFont small = option.font;
    small.setPixelSize(12);
    if (!info->insecure_reason().empty()) {
        const QRectF badge = badgeRect(subtitle, rtl);
        const QColor warning = dimmed ? tileFaded(scheme.error, 0.5) : scheme.error;
        painter->setPen(Qt::NoPen);
        painter->setBrush(tileFaded(warning, 0.12));
        painter->drawRoundedRect(badge, 6, 6);
        const QRectF lock(rtl ? badge.right() - 16 : badge.left() + 4, badge.center().y() - 6, 12, 12);
        paintGlyph(*painter, lock, static_cast<char16_t>(Glyph::lockOpen), warning);
        QFont badgeFont = small;
        badgeFont.setPixelSize(11);
        badgeFont.setWeight(QFont::DemiBold);
        painter->setFont(badgeFont);
        painter->setPen(warning);
        const QRectF label = rtl ? badge.adjusted(4, 0, -18, 0) : badge.adjusted(18, 0, -4, 0);
        painter->drawText(label, start,
                          translations_ ? translations_->pages().proxies().insecure().badge() : QString());
        subtitle = rtl ? subtitle.adjusted(0, 0, -(badge.width() + 6), 0)
                       : subtitle.adjusted(badge.width() + 6, 0, 0, 0);
    }
    QString type = OutboundInfoCard::typeWithoutStatus(*info);
    if (const auto scanner = splitScannerEndpoint(type))
        type = scanner->label + QStringLiteral(" · 🔍") + scanner->rest;
    if (info->is_group())
        type += QStringLiteral(" (") + QString::fromStdString(info->group_selected_tag_display()).trimmed() +
                QLatin1Char(')');
    QString status;
    if (translations_ && state == ProxyRowState::connecting)
        status = QStringLiteral("  ·  ") + translations_->pages().proxies().status().connecting();
    else if (translations_ && state == ProxyRowState::registering)
        status = QStringLiteral("  ·  ") + translations_->pages().proxies().status().registering();
    painter->setFont(small);
    const QFontMetricsF smallMetrics(small);
    const double statusWidth = status.isEmpty() ? 0 : smallMetrics.horizontalAdvance(status);
    const double typeWidth = std::max(0.0, subtitle.width() - statusWidth);
    const QString typeShown = smallMetrics.elidedText(type, Qt::ElideRight, typeWidth);
    painter->setPen(dimmed ? tileFaded(colors.muted, 0.4) : colors.muted);
    painter->drawText(subtitle, start, typeShown);
    if (!status.isEmpty()) {
        const double used = smallMetrics.horizontalAdvance(typeShown);
        const QRectF rest = rtl ? subtitle.adjusted(0, 0, -used, 0) : subtitle.adjusted(used, 0, 0, 0);
        painter->setPen(colors.accent);
        painter->drawText(rest, start, status);
    }

    paintPing(*painter, g.delay, *info, pinging, colors);
    if (withSpeeds) {
        painter->save();
        if (state == ProxyRowState::resting)
            painter->setOpacity(0.55);
        paintChip(*painter, g.chip, *info, colors, dark);
        painter->restore();
    }
    painter->restore();
}

ProxyTileDelegate::Part ProxyTileDelegate::partAt(const QRect& cell, const QPoint& point,
                                                  const kcore::OutboundInfo& info, bool rightToLeft) const {
    if (!cell.contains(point))
        return Part::none;
    const auto g = proxyTileGeometry(QRectF(cell), rightToLeft, speedsShown(info));
    const QPointF at(point);
    if (!info.insecure_reason().empty() && badgeRect(g.subtitle, rightToLeft).contains(at))
        return Part::badge;
    if (testable_ && !g.chip.isNull() && g.chip.contains(at))
        return Part::chip;
    if (testable_ && showDelay_ && g.delay.contains(at))
        return Part::delay;
    return Part::row;
}
