/*
 * Paints one proxy tile and tells which part of it lies under a point. paint() reads the row
 * through model roles, asks the animator for its motion, and then either paints a moving tile
 * directly or copies a still one from a cache of pictures. paintTile() composes the tile from
 * helpers for flag, delay and speeds; it takes its layout from proxyTileGeometry(), as do partAt()
 * and hintAt(). paint() stores rowShowsDelay_ and rowWaitEnded_ for the row at hand before calling
 * still(), tileKey() and paintTile(), which read them. Anything new that alters a still tile's
 * pixels has to enter tileKey() or clear the cache.
 */
#include "features/proxy/widget/proxy_tile_delegate.h"

#include "core/theme/app_icons.h"
#include "core/theme/widget/current_scheme.h"
#include "core/widget/gen_images.h"
#include "features/proxy/model/outbound_rules.h"
#include "features/proxy/model/proxy_list_model.h"
#include "features/proxy/model/proxy_tile_look.h"
#include "features/proxy/model/proxy_tile_motion.h"
#include "features/proxy/widget/ip_country_flag.h"
#include "gen/translations.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QToolTip>

#include <kcore.pb.h>
#include <functional>
#include <string_view>

// Both classes declare this role, and the model must answer the number the delegate asks for. If
// the values drifted apart, paint() would read some other data as the pin.
static_assert(int(ProxyTileDelegate::PinnedRole) == int(ProxyListModel::PinnedRole));

// The colours of one paint, resolved once in paintTile() and handed to the helpers, so that they
// need not look up the scheme again.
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

// Multiplies the alpha the colour already has: a colour at 0.5 faded by 0.4 ends at 0.2. Fades can
// therefore be stacked.
QColor tileFaded(QColor color, double opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

} // namespace

// The tile cache gets its budget in KiB, so the costs passed to its insert() in paint() must be in
// KiB too.
ProxyTileDelegate::ProxyTileDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , iconFont_(AppIcons::fontFamily())
    , tiles_(kTilePictureKiB) {
    // Without font merging Qt doesn't fetch a missing glyph from another font, so icon code points
    // are drawn from the icon font alone.
    iconFont_.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
}

// The flag is kept here as well as in the animator: paint() checks it first and then skips
// frameOf() altogether.
void ProxyTileDelegate::setQuiet(bool quiet) {
    quiet_ = quiet;
    if (animator_)
        animator_->setQuiet(quiet);
}

// Measures the insecure badge once per language, as painting and hit testing both need its width.
// Null translations are accepted and give an empty text.
void ProxyTileDelegate::setTranslations(std::shared_ptr<const Translations> translations) {
    translations_ = std::move(translations);
    // The badge: lock, gap, its text, padding.
    QFont badgeFont;
    // Size and weight repeat those of the badge font in tileFonts(), which draws the label; change
    // them together or the label no longer suits the measured width.
    badgeFont.setPixelSize(11);
    badgeFont.setWeight(QFont::DemiBold);
    const QString text = translations_ ? translations_->pages().proxies().insecure().badge() : QString();
    // 18 px hold the lock and its gaps, 8 px the padding. A text 40 px wide gives a badge of 66
    // px; paintTile() takes 18 and 4 off it, leaving the label 44 px.
    badgeWidth_ = 18 + QFontMetricsF(badgeFont).horizontalAdvance(text) + 8;
    // The cached pictures contain translated text, but their key doesn't include the language.
    tiles_.clear();
}

QSize ProxyTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(proxyColumnWidth, proxyTileHeight);
}

// The glyph is sized by the height of its box, rounded to whole pixels, and centred. Font and pen
// stay changed afterwards, so callers set their own before drawing text.
void ProxyTileDelegate::paintGlyph(QPainter& painter, const QRectF& box, char16_t glyph, const QColor& color) const {
    QFont font = iconFont_;
    font.setPixelSize(qRound(box.height()));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString(QChar(glyph)));
}

// Returns the flag with rounded corners, clipped once per code, size and pixel ratio and then
// kept. The key is built in a member string so that repeated lookups reuse its buffer.
const QPixmap& ProxyTileDelegate::flagPixmap(const std::string& code, int side, qreal dpr) const {
    // The pixel ratio enters in steps of 1/64: code "de" at 32 px and ratio 1.25 gives "de/32@80".
    flagKey_.assign(code).append(1, '/').append(std::to_string(side)).append(1, '@').append(
        std::to_string(qRound(dpr * 64)));
    const auto found = flags_.find(flagKey_);
    if (found != flags_.end())
        return found->second;
    // The pixmap is allocated in device pixels but drawn in logical ones: side 32 at ratio 2 makes
    // 64 by 64 pixels, still addressed as 0 to 32.
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 8, 8);
    painter.setClipPath(clip);
    painter.drawPixmap(QPointF(0, 0), IPCountryFlag::picture(QString::fromStdString(code), side, dpr));
    // The painter has to release the pixmap before it is moved into the cache.
    painter.end();
    return flags_.emplace(flagKey_, std::move(pixmap)).first->second;
}

// The cached logo is opaque: rgb() leaves out the colour's alpha, so colours that differ in alpha
// alone share one picture. paintLogo() brings the alpha back as painter opacity.
const QPixmap& ProxyTileDelegate::tintedLogo(const QColor& color, int side, qreal dpr) const {
    // Packs colour, side and pixel ratio into one number. Side 13 at ratio 2 contributes 13 * 256
    // and 32, below the colour bits that start at bit 24.
    const quint64 key = (quint64(color.rgb()) << 24) ^ (quint64(side) << 8) ^ quint64(qRound(dpr * 16));
    auto found = logos_.find(key);
    if (found != logos_.end())
        return *found;
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer(Assets::images::logo.path).render(&painter, QRectF(0, 0, side, side));
    // The logo's shape in one colour: the colour where the picture has ink.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, side, side), QColor(color.rgb()));
    painter.end();
    return *logos_.insert(key, pixmap);
}

// Turns the glyph about the middle of its box: the origin moves to the centre, the rotation
// applies there, and the origin moves back. Positive degrees turn clockwise, as the y axis points
// down.
void ProxyTileDelegate::paintGlyphTurned(QPainter& painter, const QRectF& box, char16_t glyph, const QColor& color,
                                         double degrees) const {
    painter.save();
    painter.translate(box.center());
    painter.rotate(degrees);
    painter.translate(-box.center());
    paintGlyph(painter, box, glyph, color);
    painter.restore();
}

// The ring colour also draws the glyph, so both look cut out of the disc. The glyph is inset by a
// sixth on each side: a 12 px badge holds an 8 px icon.
void ProxyTileDelegate::paintBadge(QPainter& painter, const QRectF& box, const QColor& color, const QColor& ring,
                                   char16_t glyph, std::optional<double> spin) const {
    painter.setPen(QPen(ring, 1.5));
    painter.setBrush(color);
    painter.drawEllipse(box);
    const QRectF icon = box.adjusted(box.width() / 6, box.height() / 6, -box.width() / 6, -box.height() / 6);
    // The sync badge turns anticlockwise once a second; its still frame stands upright.
    paintGlyphTurned(painter, icon, glyph, ring, spin ? tile_motion::badgeAngle(*spin) : 0.0);
}

// Paints one look of the flag slot. Opacities are multiplied into what the painter already has, so
// the dimming and cross-fades set by callers carry through. Without a loop time the still frame is
// drawn: no shimmer, no breathing and an upright badge.
void ProxyTileDelegate::paintFlag(QPainter& painter, const QRectF& box, FlagLook look, const std::string& code,
                                  bool waits, const ProxyRowPalette& colors, std::optional<double> loop,
                                  qreal dpr) const {
    // The waiting shimmer: a band of the primary colour sweeping across the shape once every 1.3 s.
    const auto shimmer = [&](const QPainterPath& shape, double strength) {
        if (!loop || !waits)
            return;
        const double centre = tile_motion::shimmerCentre(*loop);
        const QRectF area = shape.boundingRect();
        // The band is placed relative to the shape's own width, so the same sweep suits a flag and
        // the smaller bone square.
        const double x = area.left() + centre * area.width();
        const double half = tile_motion::shimmerBand * area.width() / 2;
        // The gradient runs from 20% to 80% of the height, which slants the band. Beyond its ends
        // it continues with the transparent end colours, so filling the whole area tints just the
        // band.
        QLinearGradient band(QPointF(x - half, area.top() + area.height() * 0.2),
                             QPointF(x + half, area.bottom() - area.height() * 0.2));
        QColor on = colors.accent;
        on.setAlphaF(strength);
        // The ends use the same colour at zero alpha, so the band fades in strength and not in
        // hue.
        QColor off = on;
        off.setAlphaF(0);
        band.setColorAt(0, off);
        band.setColorAt(0.5, on);
        band.setColorAt(1, off);
        painter.save();
        // Intersecting keeps a clip that is already set; replacing it could let the band spill
        // outside.
        painter.setClipPath(shape, Qt::IntersectClip);
        painter.fillRect(area, band);
        painter.restore();
    };
    switch (look) {
    case FlagLook::flag:
    case FlagLook::cached:
    case FlagLook::reconnecting: {
        painter.save();
        // The factor multiplies the current opacity: under a dimming of 0.4, a cached flag comes
        // out at 0.4 * 0.35 = 0.14.
        if (look != FlagLook::flag)
            painter.setOpacity(painter.opacity() * (look == FlagLook::cached ? 0.35 : 0.45));
        painter.drawPixmap(box.topLeft(), flagPixmap(code, qRound(box.width()), dpr));
        // Restored before the shimmer and the badge, so that these are not weakened along with the
        // faded flag.
        painter.restore();
        if (look == FlagLook::cached) {
            QPainterPath shape;
            shape.addRoundedRect(box, 8, 8);
            shimmer(shape, 0.5);
        }
        if (look == FlagLook::reconnecting) {
            // The badge, enlarged 1.3 times, 2 px outside the bottom-end corner.
            const double side = 12 * 1.3;
            const bool rtl = painter.layoutDirection() == Qt::RightToLeft;
            const QRectF badge(rtl ? box.left() - 2 : box.right() + 2 - side, box.bottom() + 2 - side, side, side);
            paintBadge(painter, badge, colors.warning, colors.surface, static_cast<char16_t>(Glyph::sync), loop);
        }
        return;
    }
    case FlagLook::empty:
    case FlagLook::bone: {
        // The placeholder is a fixed square of 32 px in the middle of the slot, whatever the size
        // of the box.
        const QRectF square(box.center().x() - 16, box.center().y() - 16, 32, 32);
        painter.save();
        // The bone breathes while it waits.
        if (look == FlagLook::bone && loop && waits)
            painter.setOpacity(painter.opacity() * tile_motion::breathingOpacity(*loop));
        painter.setPen(Qt::NoPen);
        painter.setBrush(tileFaded(colors.onSurface, look == FlagLook::empty ? 0.07 : 0.12));
        painter.drawRoundedRect(square, 8, 8);
        painter.restore();
        // The shimmer comes after restore(), so the bone's breathing doesn't weaken it. An empty
        // slot gets none, since it stands for no expected flag in this switch.
        if (look == FlagLook::bone) {
            QPainterPath shape;
            shape.addRoundedRect(square, 8, 8);
            shimmer(shape, 0.45);
        }
        return;
    }
    }
}

// Layers the outgoing look under the present one, with strengths that add up to the base: at
// flagIn 0.3 the old look has 0.7 and the new one 0.3. At rest flagIn is 1 and there is no
// outgoing look. The painter's opacity is put back at the end.
void ProxyTileDelegate::paintFlagSlot(QPainter& painter, const QRectF& box, const kcore::OutboundInfo& info,
                                      const ProxyRowPalette& colors, const RowFrame& frame, qreal dpr) const {
    const FlagLook look = flagLookOf(info, pingStyle_);
    const std::string& code = info.ipinfo().country_code();
    const bool waits = tile_motion::rowWaits(OutboundInfoCard::rowState(info));
    const double base = painter.opacity();
    if (frame.flagFrom) {
        painter.setOpacity(base * (1 - frame.flagIn));
        // A transition keeps the old look but not the old country, so the outgoing look is drawn
        // with the row's present code.
        paintFlag(painter, box, *frame.flagFrom, code, waits, colors, frame.loopSeconds, dpr);
    }
    painter.setOpacity(base * frame.flagIn);
    // The arrival belongs to a confirmed flag. If the look has changed again while the ring still
    // runs, the new look is drawn plainly.
    if (look == FlagLook::flag && frame.arrival) {
        // The arrival: the ring grows and fades behind the flag, which grows in.
        const auto& arrival = *frame.arrival;
        const QPointF centre = box.center();
        painter.save();
        painter.setOpacity(painter.opacity() * arrival.ringOpacity);
        painter.translate(centre);
        painter.scale(arrival.ringScale, arrival.ringScale);
        // The pen is scaled along with the ring, so its width is divided by the scale: at 1.5 a
        // pen of 1.33 px comes out 2 px wide throughout the growth.
        painter.setPen(QPen(QColor::fromRgba(0xFF8BC34A), 2 / arrival.ringScale));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(-16, -16, 32, 32), 8, 8);
        painter.restore();
        painter.save();
        painter.setOpacity(painter.opacity() * arrival.flagOpacity);
        painter.translate(centre);
        painter.scale(arrival.flagScale, arrival.flagScale);
        // Moving the origin back makes the flag grow about its own centre; without it the flag
        // would drift away from its place.
        painter.translate(-centre);
        paintFlag(painter, box, look, code, waits, colors, frame.loopSeconds, dpr);
        painter.restore();
    } else {
        paintFlag(painter, box, look, code, waits, colors, frame.loopSeconds, dpr);
    }
    painter.setOpacity(base);
}

// Draws a signal meter out of the logo. With lit at 2, the first two strips are at full strength
// and the third at 0.25. While loading, lit is ignored and each strip takes its strength from the
// phase of the loop.
void ProxyTileDelegate::paintLogo(QPainter& painter, const QRectF& box, const QColor& color, int lit, bool loading,
                                  std::optional<double> loop) const {
    // The logo three times, each copy cut to one vertical strip and painted in its own strength.
    constexpr double edges[] = {0, 0.275, 0.7125, 1};
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const int side = qRound(box.width());
    const QPixmap& logo = tintedLogo(color, side, dpr);
    // Without a loop time, phase 0 serves as the still frame of the loading look.
    const double phase = loop ? tile_motion::phaseAt(*loop, tile_motion::logoPeriod) : 0.0;
    // The tinted logo carries no alpha of its own, so the tint's alpha is applied here.
    const double base = painter.opacity() * color.alphaF();
    for (int strip = 0; strip < 3; ++strip) {
        const double alpha = loading ? tile_motion::loadingStripAlpha(phase, strip) : strip < lit ? 1.0 : 0.25;
        painter.save();
        // The edges are fractions of the side: at 13 px the strips meet at about 3.6 and 9.3 px.
        // The extra pixel above and below keeps the clip from trimming the logo's soft upper and
        // lower edges.
        painter.setClipRect(QRectF(box.left() + edges[strip] * side, box.top() - 1, (edges[strip + 1] - edges[strip]) * side,
                                   box.height() + 2),
                            Qt::IntersectClip);
        painter.setOpacity(base * alpha);
        painter.drawPixmap(box.topLeft(), logo);
        painter.restore();
    }
}

// Cross-fades the delay area as paintFlagSlot() does the flag. The pop-in scales and fades the
// incoming look alone; the outgoing one stays at scale 1, so it vanishes in place.
void ProxyTileDelegate::paintDelayArea(QPainter& painter, const QRectF& box, const PingLook& look,
                                       const ProxyRowPalette& colors, const RowFrame& frame) const {
    const double base = painter.opacity();
    if (frame.delayFrom) {
        painter.setOpacity(base * (1 - frame.delayIn));
        paintPing(painter, box, *frame.delayFrom, colors, frame.loopSeconds, 1);
    }
    painter.setOpacity(base * frame.delayIn * frame.pop.opacity);
    paintPing(painter, box, look, colors, frame.loopSeconds, frame.pop.scale);
    painter.setOpacity(base);
}

// Paints one look of the delay area against its trailing edge. State is saved first and restored
// at the end, so that grow() may leave its transform in place for whatever the chosen look draws
// next.
void ProxyTileDelegate::paintPing(QPainter& painter, const QRectF& box, const PingLook& look,
                                  const ProxyRowPalette& colors, std::optional<double> loop, double scale) const {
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
        // Reached only by a value outside the enumeration; the lambda still needs something to
        // return.
        return colors.muted;
    }();
    // Read before the layout direction is forced to left to right further down, so placement still
    // follows the direction of the row.
    const bool rtl = painter.layoutDirection() == Qt::RightToLeft;
    // The geometry is mirrored already: alignments are absolute.
    const Qt::Alignment end = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    const QRectF inner = box.adjusted(6, 0, -6, 0);
    // The end of the area, where one-piece looks sit.
    const auto atEnd = [&](double width, double height) {
        // For an area from 100 to 160, the 6 px insets leave 106 to 154; an 18 px cross then
        // starts at 136, or at 106 when read right to left.
        const double x = rtl ? inner.left() : inner.right() - width;
        return QRectF(x, inner.center().y() - height / 2, width, height);
    };
    // A look popping in grows about its own middle.
    const auto grow = [&](const QRectF& content) {
        // 1 is the resting scale and needs no transform.
        if (scale == 1)
            return;
        painter.translate(content.center());
        painter.scale(scale, scale);
        painter.translate(-content.center());
    };
    painter.save();
    painter.setOpacity(painter.opacity() * look.opacity);
    // Figures with their unit read left to right ("40 ms") in every language.
    painter.setLayoutDirection(Qt::LeftToRight);
    QFont font = painter.font();
    switch (look.kind) {
    case PingLook::Kind::empty:
        break;
    case PingLook::Kind::number: {
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(tint);
        const QString text = QString::number(look.number) + QStringLiteral(" ms");
        // The text is measured first so that it grows about its own middle rather than the middle
        // of the whole area. The drawing call uses the full area with end alignment, which puts
        // the text in that same place.
        grow(atEnd(QFontMetricsF(font).horizontalAdvance(text), inner.height()));
        painter.drawText(inner, end, text);
        break;
    }
    case PingLook::Kind::cross:
        grow(atEnd(18, 18));
        paintGlyph(painter, atEnd(18, 18), static_cast<char16_t>(Glyph::close), tint);
        break;
    case PingLook::Kind::signal:
    case PingLook::Kind::loading: {
        // The logo stands 4 px in from the trailing edge, towards the middle of the area in both
        // directions.
        const QRectF logo = atEnd(13, 13).translated(rtl ? 4 : -4, 0);
        grow(logo);
        // Comes before the badge, which overlaps the logo's upper left corner and has to lie on
        // top of it. A failed look shows its cross even if a sync badge is asked for too.
        paintLogo(painter, logo, tint, look.litStrips, look.kind == PingLook::Kind::loading, loop);
        // The badge sits 9 px left of and 5 px above the logo, always left to right.
        if (look.failedBadge)
            paintBadge(painter, QRectF(logo.left() - 9, logo.top() - 5, 12, 12), tint, colors.surface,
                       static_cast<char16_t>(Glyph::close), std::nullopt);
        else if (look.syncBadge)
            paintBadge(painter, QRectF(logo.left() - 9, logo.top() - 5, 12, 12), tint, colors.surface,
                       static_cast<char16_t>(Glyph::sync), loop);
        break;
    }
    case PingLook::Kind::searching: {
        // The icon circles 2.5 px around its place once every 1.4 s; the still frame sits at the circle's start.
        const QPointF offset = tile_motion::searchingOffset(loop.value_or(0));
        paintGlyph(painter, atEnd(17, 17).adjusted(-3, 0, -3, 0).translated(offset), static_cast<char16_t>(Glyph::search),
                   tint);
        break;
    }
    case PingLook::Kind::failedText: {
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(tint);
        // Without translations the text is empty and nothing is drawn.
        const QString text = translations_ ? translations_->pages().proxies().status().failed() : QString();
        grow(atEnd(QFontMetricsF(font).horizontalAdvance(text), inner.height()));
        painter.drawText(inner, end, text);
        break;
    }
    case PingLook::Kind::resting: {
        // Divides out the look's opacity that was multiplied in above, so the moon keeps full
        // strength and the last result gets a fixed 0.55. A resting look therefore needs an
        // opacity above zero.
        const double base = painter.opacity() / look.opacity;
        painter.setOpacity(base);
        const QRectF moon = atEnd(16, 16);
        paintGlyph(painter, moon, static_cast<char16_t>(Glyph::bedtime), colors.muted);
        // What remains of the area beside the moon after a gap of 6 px, on its left, or on its
        // right when read right to left.
        const QRectF rest = rtl ? QRectF(moon.right() + 6, inner.top(), inner.right() - moon.right() - 6, inner.height())
                                : QRectF(inner.left(), inner.top(), moon.left() - 6 - inner.left(), inner.height());
        painter.setOpacity(base * 0.55);
        // A resting row recalls its last result: a delay above zero as a bare number, otherwise a
        // cross for a failure. With neither, the moon stands alone.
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

// Builds the chip as a list of pieces, measures them, squeezes them if they are too wide and then
// draws them in list order. A spin time makes the test spinners turn; without one they show a
// still ring.
void ProxyTileDelegate::paintChip(QPainter& painter, const QRectF& box, const kcore::OutboundInfo& info,
                                  const ProxyRowPalette& colors, bool dark, std::optional<double> spin) const {
    const auto chip = speedChipOf(info);
    const bool rtl = painter.layoutDirection() == Qt::RightToLeft;
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setWeight(QFont::Bold);
    const QFontMetricsF metrics(font);
    QFont unitFont = painter.font();
    // With both directions in the chip, the unit is set smaller to leave more room for the two
    // figures.
    unitFont.setPixelSize(chip.both ? 8 : 9);
    const QFontMetricsF unitMetrics(unitFont);

    struct Piece {
        enum Kind { isGlyph, isText, isUnit, isSpinner } kind;
        char16_t glyph = 0;
        QString text;
        QColor color;
        double size = 0;
        double opacity = 1;
    };
    std::vector<Piece> pieces;
    // Adds the pieces of one direction: its arrow, followed by a spinner, a cross or a figure.
    const auto part = [&](bool upload) {
        const qint64 speed = upload ? info.upload_speed() : info.download_speed();
        const bool testing = upload ? info.upload_testing() : info.download_testing();
        const bool cached = upload ? info.upload_speed_cached() : info.download_speed_cached();
        // A running test outranks the stored result, a negative speed is a failure, and zero means
        // no result, which leaves a muted arrow alone.
        const QColor color = testing ? colors.accent
                             : speed < 0 ? colors.failure
                             : speed > 0 ? uploadSpeedColor(speed, dark)
                                         : colors.muted;
        // Results from the cache are faded, but a running test is shown at full strength even if
        // the old value was cached.
        const double opacity = cached && !testing ? 0.45 : 1;
        pieces.push_back({Piece::isGlyph, static_cast<char16_t>(upload ? Glyph::arrowUpward : Glyph::arrowDownward), {},
                          color, 10, opacity});
        if (testing)
            pieces.push_back({Piece::isSpinner, 0, {}, color, 9, opacity});
        else if (speed < 0)
            pieces.push_back({Piece::isGlyph, static_cast<char16_t>(Glyph::close), {}, color, 12, opacity});
        else if (speed > 0)
            pieces.push_back({Piece::isText, 0, formatMbps(speed), color, 0, opacity});
    };
    if (chip.bothFailed) {
        // One cross stands for both failures, so it fades only if both came from the cache.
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
        // The unit is written once, after both figures, and left out when there is no figure to
        // name.
        if (info.upload_speed() > 0 || info.download_speed() > 0) {
            // A direction that isn't shown counts as cached here, so it can't keep the unit at
            // full strength by itself. A running test does.
            const bool allCached = (!chip.hasUpload || info.upload_speed_cached()) &&
                                   (!chip.hasDownload || info.download_speed_cached()) && !chip.testing;
            pieces.push_back({Piece::isUnit, 0, QStringLiteral(" Mbps"), colors.muted, 0, allCached ? 0.45 : 1});
        }
    }
    // Starts with 6 px of padding on each side. An arrow (10 + 2), a figure 20 px wide (20 + 1)
    // and a unit of 25 px bring the total to 70. The advances in the drawing loop must match these
    // sums.
    double width = 12;
    for (const auto& piece : pieces)
        width += piece.kind == Piece::isGlyph || piece.kind == Piece::isSpinner ? piece.size + 2
                 : piece.kind == Piece::isText ? metrics.horizontalAdvance(piece.text) + 1
                                             : unitMetrics.horizontalAdvance(piece.text);
    // The scale is capped at 1, so a short chip isn't stretched. A width of 70 in a box of 56
    // gives 0.8, and the pill then fills the box.
    const double scale = std::min(1.0, box.width() / width);
    const double drawnWidth = width * scale;
    const QRectF pill(rtl ? box.left() : box.right() - drawnWidth, box.top(), drawnWidth, box.height());
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(tileFaded(colors.onSurface, 0.06));
    painter.drawRoundedRect(pill, 6, 6);
    painter.translate(pill.left() + 6 * scale, pill.top());
    // Squeezes the content sideways only, so its height still suits the pill. The padding shrinks
    // too: at 0.8, 4.8 px on each side and 46.4 px of content make up the 56.
    painter.scale(scale, 1);
    double x = 0;
    for (const auto& piece : pieces) {
        painter.setOpacity(piece.opacity);
        if (piece.kind == Piece::isSpinner) {
            // A three-quarter ring (stroke 1.5) that turns once a second while the test runs.
            const QRectF ring = QRectF(x, (box.height() - piece.size) / 2, piece.size, piece.size).adjusted(0.75, 0.75, -0.75, -0.75);
            // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the minus sign
            // turns the ring clockwise: a quarter second gives -1440, which is -90 degrees. The
            // still ring starts at twelve o'clock.
            const int start = spin ? qRound(-360 * 16 * tile_motion::phaseAt(*spin, 1.0)) : 90 * 16;
            painter.setPen(QPen(piece.color, 1.5, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            painter.drawArc(ring, start, 270 * 16);
            painter.setPen(Qt::NoPen);
            x += piece.size + 2;
        } else if (piece.kind == Piece::isGlyph) {
            paintGlyph(painter, QRectF(x, (box.height() - piece.size) / 2, piece.size, piece.size), piece.glyph,
                       piece.color);
            x += piece.size + 2;
        } else {
            const bool unit = piece.kind == Piece::isUnit;
            painter.setFont(unit ? unitFont : font);
            painter.setPen(piece.color);
            // A figure gets 1 px of space after it and the unit none, as in the sum of widths
            // above.
            const double w = (unit ? unitMetrics : metrics).horizontalAdvance(piece.text) + (unit ? 0 : 1);
            painter.drawText(QRectF(x, 0, w, box.height()), Qt::AlignVCenter | Qt::AlignLeft, piece.text);
            x += w;
        }
    }
    painter.restore();
}

// Shared by drawing and by scannerIconRect(), which measures the label to find where the icon
// sits.
QFont ProxyTileDelegate::subtitleFont() {
    QFont small;
    small.setPixelSize(12);
    return small;
}

// Keeps the fonts derived from the last base font. Rows of one view normally share a font, so they
// are derived once and not for each tile. The returned reference holds until a call with another
// base font.
const ProxyTileDelegate::TileFonts& ProxyTileDelegate::tileFonts(const QFont& base) const {
    if (tileFonts_ && tileFonts_->base == base)
        return *tileFonts_;
    TileFonts fonts{base, base, base, subtitleFont()};
    fonts.title.setPixelSize(15);
    fonts.title.setWeight(QFont::Medium);
    fonts.badge.setPixelSize(11);
    fonts.badge.setWeight(QFont::DemiBold);
    return tileFonts_.emplace(std::move(fonts));
}

// Finds the touch area of the search icon behind the scanner label. It takes the room of the
// insecure badge off the given line by itself. A row without a scanner endpoint yields an empty
// rectangle, which contains no point, so partAt() moves on to the next part.
QRectF ProxyTileDelegate::scannerIconRect(const QRectF& subtitle, const kcore::OutboundInfo& info,
                                          bool rightToLeft) const {
    const auto scanner = splitScannerEndpoint(OutboundInfoCard::typeWithoutStatus(info));
    if (!scanner)
        return {};
    QRectF line = subtitle;
    if (!info.insecure_reason().empty()) {
        const double badge = badgeRect(subtitle, rightToLeft).width() + 6;
        line = rightToLeft ? line.adjusted(0, 0, -badge, 0) : line.adjusted(badge, 0, 0, 0);
    }
    // The icon is the label's size plus 3 (15 px), with 2 px beside and 4 px above and below it.
    const double lead = QFontMetricsF(subtitleFont()).horizontalAdvance(scanner->label + QStringLiteral(" · "));
    // 15 px of icon with 2 px on either side make 19, and with 4 px above and below 23. If the
    // line starts at 60 and the label takes 50, the area spans 110 to 129; right to left it is
    // measured from the other end.
    const double width = 15 + 4;
    const double x = rightToLeft ? line.right() - lead - width : line.left() + lead;
    return QRectF(x, line.center().y() - 11.5, width, 23);
}

// remove() tells whether the tag was there: a revealed endpoint is hidden, a hidden one revealed.
// tileKey() includes this state, so cached pictures need no clearing, but repainting the row is
// left to the caller.
void ProxyTileDelegate::toggleReveal(const QString& tag) {
    if (!revealed_.remove(tag))
        revealed_.insert(tag);
}

// Places the badge at the start of the subtitle in reading direction. A line narrower than the
// badge limits its width, so it doesn't run into the delay area.
QRectF ProxyTileDelegate::badgeRect(const QRectF& subtitle, bool rightToLeft) const {
    const double width = std::min(badgeWidth_, subtitle.width());
    return QRectF(rightToLeft ? subtitle.right() - width : subtitle.left(), subtitle.top() + 1, width,
                  subtitle.height() - 2);
}

// Tells whether the tile may come from the picture cache. The first test covers what changes from
// frame to frame in this very row: spinners, fades, the pop-in and the arrival.
bool ProxyTileDelegate::still(const RowFrame& frame, const kcore::OutboundInfo& info, bool pinging) const {
    if (frame.spinSeconds || frame.delayFrom || frame.flagFrom || frame.arrival || !(frame.pop == tile_motion::Pop()))
        return false;
    // The loop time is given to all rows while the ticker subscription runs, so having one doesn't
    // mean that this row moves. Its own looks decide below, and still rows keep using the cache
    // beside a looping one.
    if (!frame.loopSeconds)
        return true;
    const PingLook ping = pingLookOf(info, pingStyle_, pinging, rowShowsDelay_, rowWaitEnded_);
    return !tile_motion::loopsOf(ping, flagLookOf(info, pingStyle_), OutboundInfoCard::rowState(info)).any();
}

// Combines what a still picture depends on. The font is absent because paint() clears the cache
// when it changes, as setTranslations() does for the language. The position is absent too, so a
// picture survives scrolling.
quint64 ProxyTileDelegate::tileKey(const QStyleOptionViewItem& option, const kcore::OutboundInfo& info, bool selected,
                                   bool pinging, bool pinned, qreal dpr) const {
    // The item's encoding stands for everything the tile shows of it; the buffer keeps its capacity.
    info.SerializeToString(&encoding_);
    quint64 key = std::hash<std::string_view>{}(encoding_);
    const bool revealed = !revealed_.isEmpty() && revealed_.contains(QString::fromStdString(info.tag()));
    // The same condition under which paintTile() draws the focus ring.
    const bool focused = (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Selected);
    // Each yes-or-no state has a bit of its own: selected and right to left together give 1 + 32 =
    // 33. The ping style comes last because it can take more than one bit; a new flag has to keep
    // clear of it.
    const quint64 flags = quint64(selected) | quint64(pinging) << 1 | quint64(pinned) << 2 |
                          quint64(bool(option.state & QStyle::State_MouseOver)) << 3 | quint64(focused) << 4 |
                          quint64(option.direction == Qt::RightToLeft) << 5 | quint64(rowShowsDelay_) << 6 |
                          quint64(revealed) << 7 | quint64(rowWaitEnded_) << 8 | quint64(pingStyle_) << 9;
    // Width, height and pixel ratio take separate bit ranges, so 420 by 72 can't be mistaken for
    // 72 by 420. A ratio of 2 is stored as 128.
    const quint64 geometry = quint64(option.rect.width()) << 32 | quint64(option.rect.height()) << 16 |
                             quint64(qRound(dpr * 64));
    // Each part is mixed with the key so far, so the same number counts differently as flags and
    // as geometry. The palette's cache key changes with the palette, which retires the pictures of
    // the old theme.
    for (const quint64 part : {flags, geometry, quint64(option.palette.cacheKey())})
        key ^= part + 0x9e3779b97f4a7c15ULL + (key << 6) + (key >> 2);
    return key;
}

// Entry point for the view, called once per visible cell. A cell without an outbound stays
// unpainted.
void ProxyTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* info = index.data(ProxyListModel::OutboundRole).value<const kcore::OutboundInfo*>();
    if (!info)
        return;
    const bool selected = index.data(ProxyListModel::SelectedRole).toBool();
    const bool pinging = index.data(PingingRole).toBool();
    const bool pinned = index.data(PinnedRole).toBool();
    // Set for this row before still(), tileKey() and paintTile() run; a value left over from the
    // previous row would choose the wrong look and the wrong picture.
    rowShowsDelay_ = showDelay_ && !index.data(NoDelayRole).toBool();
    rowWaitEnded_ = index.data(WaitEndedRole).toBool();
    const RowFrame frame = animator_ && !quiet_ ? animator_->frameOf(*info) : RowFrame{};
    if (!still(frame, *info, pinging)) {
        // Moving tiles bypass the cache: their frames differ from one another and would push out
        // pictures that can be used again.
        paintTile(*painter, option, *info, selected, pinging, pinned, frame);
        return;
    }
    // A still tile is painted once into a picture and copied from then on.
    if (!(option.font == tileFont_)) {
        // The font isn't part of the key, so pictures made with the old one must go.
        tileFont_ = option.font;
        tiles_.clear();
    }
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1;
    const quint64 key = tileKey(option, *info, selected, pinging, pinned, dpr);
    if (const QPixmap* picture = tiles_.object(key)) {
        painter->drawPixmap(option.rect.topLeft(), *picture);
        return;
    }
    auto picture = std::make_unique<QPixmap>(option.rect.size() * dpr);
    picture->setDevicePixelRatio(dpr);
    picture->fill(Qt::transparent);
    {
        // The block ends this painter before the picture is drawn, since a pixmap must not be used
        // as a source while it is still being painted on.
        QPainter into(picture.get());
        QStyleOptionViewItem placed = option;
        // The picture has its origin at the tile's corner and not at the cell's place in the view;
        // the copy puts it there.
        placed.rect = QRect(QPoint(0, 0), option.rect.size());
        paintTile(into, placed, *info, selected, pinging, pinned, frame);
    }
    // Drawn before it is inserted: the cache takes ownership and deletes a picture at once if its
    // cost exceeds the whole budget.
    painter->drawPixmap(option.rect.topLeft(), *picture);
    // Four bytes per pixel, in KiB: 420 by 72 at ratio 1 costs 118, at ratio 2 472. At least 1 is
    // charged, so small pictures count as well.
    const int cost = std::max(1, int(qint64(picture->width()) * picture->height() * 4 / 1024));
    tiles_.insert(key, picture.release(), cost);
}

// Paints the whole tile at option.rect, either straight into the view or into a cache picture. The
// order sets the layers: selection, hover and focus ring lie under the flag, the pin covers the
// flag, and the texts, delay and speeds follow.
void ProxyTileDelegate::paintTile(QPainter& tile, const QStyleOptionViewItem& option, const kcore::OutboundInfo& outbound,
                                  bool selected, bool pinging, bool pinned, const RowFrame& frame) const {
    QPainter* painter = &tile;
    const auto* info = &outbound;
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
        // Schemes without a container colour fall back to the primary one.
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
        // Inset by half of the 2 px pen, so the ring stays inside the card; the radius shrinks by
        // the same pixel to remain parallel to its corners.
        painter->drawRoundedRect(card.adjusted(1, 1, -1, -1), 11, 11);
        painter->setPen(Qt::NoPen);
    }

    // Whether speeds are shown changes the geometry. partAt() and hintAt() ask the same function,
    // so that their areas follow the same layout.
    const bool withSpeeds = speedsShown(*info);
    const auto g = proxyTileGeometry(cell, rtl, withSpeeds);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1;

    painter->save();
    // This opacity is limited to the flag slot. The pin is painted after restore() at full
    // strength, and the title and subtitle are dimmed through their colours.
    if (dimmed)
        painter->setOpacity(0.4);
    paintFlagSlot(*painter, g.flag, *info, colors, frame, dpr);
    painter->restore();
    if (pinned) {
        painter->setPen(QPen(scheme.surface, 1.5));
        painter->setBrush(scheme.primary);
        painter->drawEllipse(g.pin);
        paintGlyph(*painter, g.pin.adjusted(3, 3, -3, -3), static_cast<char16_t>(Glyph::pushPin), scheme.onPrimary);
    }

    const QColor ink = selected ? scheme.onPrimaryContainer : scheme.onSurface;
    const TileFonts& fonts = tileFonts(option.font);
    painter->setFont(fonts.title);
    painter->setPen(dimmed ? tileFaded(ink, 0.4) : ink);
    // The geometry is mirrored already: alignments are absolute.
    const Qt::Alignment start = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    // Shortened with an ellipsis to the title's width, as drawText() would otherwise cut a long
    // name off without a sign.
    const QString title = QFontMetricsF(fonts.title).elidedText(OutboundInfoCard::nameWithDetour(*info), Qt::ElideRight,
                                                              g.title.width());
    painter->drawText(g.title, start, title);

    // Subtitle: the insecure badge, the protocol, the connecting status.
    QRectF subtitle = g.subtitle;
    if (!info->insecure_reason().empty()) {
        const QRectF badge = badgeRect(subtitle, rtl);
        const QColor warning = dimmed ? tileFaded(scheme.error, 0.5) : scheme.error;
        painter->setPen(Qt::NoPen);
        painter->setBrush(tileFaded(warning, 0.12));
        painter->drawRoundedRect(badge, 6, 6);
        const QRectF lock(rtl ? badge.right() - 16 : badge.left() + 4, badge.center().y() - 6, 12, 12);
        paintGlyph(*painter, lock, static_cast<char16_t>(Glyph::lockOpen), warning);
        painter->setFont(fonts.badge);
        painter->setPen(warning);
        // Leaves 18 px for the lock on the leading side and 4 px on the other, which
        // setTranslations() allows for in the badge's width.
        const QRectF label = rtl ? badge.adjusted(4, 0, -18, 0) : badge.adjusted(18, 0, -4, 0);
        painter->drawText(label, start,
                          translations_ ? translations_->pages().proxies().insecure().badge() : QString());
        // The rest of the subtitle starts 6 px after the badge.
        subtitle = rtl ? subtitle.adjusted(0, 0, -(badge.width() + 6), 0)
                       : subtitle.adjusted(badge.width() + 6, 0, 0, 0);
    }
    const QString typeText = OutboundInfoCard::typeWithoutStatus(*info);
    const auto scanner = splitScannerEndpoint(typeText);
    // For a scanner the endpoint is taken out of the type text, since it is shown only on request.
    QString type = scanner ? scanner->rest : typeText;
    if (info->is_group())
        type += QStringLiteral(" (") + shownTag(info->group_selected_tag_display()).trimmed() +
                QLatin1Char(')');
    QString status;
    if (translations_ && state == ProxyRowState::connecting)
        status = QStringLiteral("  ·  ") + translations_->pages().proxies().status().connecting();
    else if (translations_ && state == ProxyRowState::registering)
        status = QStringLiteral("  ·  ") + translations_->pages().proxies().status().registering();
    painter->setFont(fonts.subtitle);
    const QFontMetricsF smallMetrics(fonts.subtitle);
    const QColor muted = dimmed ? tileFaded(colors.muted, 0.4) : colors.muted;
    // The runs of the line follow one another in reading order.
    QRectF line = subtitle;
    // Draws a piece of text at the start of what is left of the line and takes its width off. On a
    // line from 0 to 200, a text of 50 leaves 50 to 200, or 0 to 150 when read right to left.
    const auto run = [&](const QString& text, const QColor& color) {
        painter->setPen(color);
        painter->drawText(line, start, text);
        const double used = smallMetrics.horizontalAdvance(text);
        line = rtl ? line.adjusted(0, 0, -used, 0) : line.adjusted(used, 0, 0, 0);
    };
    // The status is drawn last, but its room is reserved beforehand. With 200 px left and a status
    // of 80, the type is shortened to 120 and the status stays whole.
    const double statusWidth = status.isEmpty() ? 0 : smallMetrics.horizontalAdvance(status);
    if (scanner) {
        // "label · ", the search icon that shows or hides the endpoint, the endpoint while shown, then the rest.
        const bool revealed = revealed_.contains(QString::fromStdString(info->tag()));
        run(smallMetrics.elidedText(scanner->label + QStringLiteral(" · "), Qt::ElideRight,
                                    std::max(0.0, line.width() - statusWidth)),
            muted);
        const QRectF icon = scannerIconRect(subtitle, *info, rtl);
        // An icon that would stick out of the line is left out together with the endpoint; the
        // type then follows the label directly.
        if (icon.width() > 0 && (rtl ? icon.left() >= subtitle.left() : icon.right() <= subtitle.right())) {
            paintGlyph(*painter, icon.adjusted(2, 4, -2, -4),
                       static_cast<char16_t>(Glyph::search), revealed ? colors.accent : muted);
            line = rtl ? QRectF(subtitle.left(), subtitle.top(), icon.left() - subtitle.left(), subtitle.height())
                       : QRectF(icon.right(), subtitle.top(), subtitle.right() - icon.right(), subtitle.height());
            // paintGlyph() has set the icon font, so the text font must be set again before the
            // next run.
            painter->setFont(fonts.subtitle);
            if (revealed) {
                const QString endpoint = QLatin1Char(' ') + scanner->endpoint;
                run(smallMetrics.elidedText(endpoint, Qt::ElideRight, std::max(0.0, line.width() - statusWidth)),
                    colors.accent);
            }
        }
    }
    run(smallMetrics.elidedText(type, Qt::ElideRight, std::max(0.0, line.width() - statusWidth)), muted);
    if (!status.isEmpty())
        run(status, colors.accent);

    // The look is computed from the same inputs as in still(), so a tile judged still there
    // doesn't show a looping look here.
    paintDelayArea(*painter, g.delay, pingLookOf(*info, pingStyle_, pinging, rowShowsDelay_, rowWaitEnded_), colors, frame);
    if (withSpeeds) {
        painter->save();
        if (state == ProxyRowState::resting)
            painter->setOpacity(0.55);
        paintChip(*painter, g.chip, *info, colors, dark, frame.spinSeconds);
        painter->restore();
    }
    painter->restore();
}

// Chooses the tooltip for a point, in the order pin, speed chip, delay area. An empty text means
// no hint: outside the cell, without translations, or over a part that needs no explanation.
QString ProxyTileDelegate::hintAt(const QRect& cell, const QPoint& point, const kcore::OutboundInfo& info, bool pinned,
                                  bool rightToLeft) const {
    if (!translations_ || !cell.contains(point))
        return {};
    const auto g = proxyTileGeometry(QRectF(cell), rightToLeft, speedsShown(info));
    const QPointF at(point);
    if (pinned && g.pin.contains(at))
        return translations_->dialogs().proxyInfo().keepLoaded();
    // The chip's hint is offered only where testing is possible; the delay's hint only while the
    // row rests.
    if (testable_ && !g.chip.isNull() && g.chip.contains(at)) {
        const auto& upload = translations_->pages().proxies().upload();
        return speedChipOf(info).both ? upload.hintBoth() : upload.hint();
    }
    if (showDelay_ && g.delay.contains(at) && OutboundInfoCard::rowState(info) == ProxyRowState::resting)
        return translations_->pages().proxies().status().resting();
    return {};
}

// Handles tooltips of outbound rows and leaves other events and cells to the base class.
bool ProxyTileDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    const auto* info = index.data(ProxyListModel::OutboundRole).value<const kcore::OutboundInfo*>();
    if (event->type() != QEvent::ToolTip || !info)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString hint = hintAt(option.rect, event->pos(), *info, index.data(PinnedRole).toBool(),
                                option.direction == Qt::RightToLeft);
    // Moving from a part with a hint to one without must take the old tooltip away. The event
    // counts as handled in both cases.
    if (hint.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), hint, view->viewport(), view->visualRect(index));
    return true;
}

// Names the part under a point for taps and holds. The small targets are tested first, and what
// they don't claim belongs to the row. Outside the cell the answer is none.
ProxyTileDelegate::Part ProxyTileDelegate::partAt(const QRect& cell, const QPoint& point,
                                                  const kcore::OutboundInfo& info, bool rightToLeft) const {
    if (!cell.contains(point))
        return Part::none;
    const auto g = proxyTileGeometry(QRectF(cell), rightToLeft, speedsShown(info));
    const QPointF at(point);
    if (!info.insecure_reason().empty() && badgeRect(g.subtitle, rightToLeft).contains(at))
        return Part::badge;
    if (scannerIconRect(g.subtitle, info, rightToLeft).contains(at))
        return Part::scanner;
    // Where testing is not possible, the chip and the delay area act as part of the row, so a tap
    // there still does what a tap on the row does.
    if (testable_ && !g.chip.isNull() && g.chip.contains(at))
        return Part::chip;
    if (testable_ && showDelay_ && g.delay.contains(at))
        return Part::delay;
    return Part::row;
}
