/*
 * Works out what a profile tile says and where its parts go, from the arguments alone. The text
 * functions test the special cases first and format a figure only when none applies. rowHeight and
 * layout both take the card's height from cardHeight, so a row's size and the parts placed in it
 * agree.
 */
#include "features/profile/overview/profile_tile_layout.h"

#include "core/utils/byte_formatter.h"
#include "gen/translations.h"

#include <QEasingCurve>

#include <algorithm>

namespace profile_tile {

QString usedTrafficText(const SubscriptionInfo& info) {
    if (info.total > unlimitedTotal)
        return QStringLiteral("∞ GiB");
    return ByteFormatter::sizeOf(info.upload + info.download, info.total);
}

RemainingText remainingText(const SubscriptionInfo& info, const QDateTime& now, const Translations& t) {
    const auto& texts = t.components().subscriptionInfo();
    if (info.isExpired(now))
        return {texts.expired(), true};
    if (info.ratio() >= 1)
        return {texts.noTraffic(), true};
    // Whole days, cut down: 36 hours left give 1, less than a day gives 0, and 365 days and 23
    // hours still count as 365, so not as unlimited.
    const qint64 days = info.remaining(now).count() / (24LL * 3600 * 1000);
    if (days > 365)
        return {texts.remainingUnlimited(), false};
    return {texts.remainingDuration(days), false};
}

qreal cardHeight(int titleLines, bool hasInfo) {
    // One title line without usage makes 24 + 22 = 46, raised to 48 at the end; with usage it is
    // 46 + 32 = 78.
    qreal height = bodyPadding * 2 + titleLine * std::clamp(titleLines, 1, 2);
    if (hasInfo)
        height += infoGap + barHeight + infoGap + infoLine;
    return std::max(height, minHeight);
}

qreal rowHeight(int titleLines, bool hasInfo, bool last) {
    return gap + cardHeight(titleLines, hasInfo) + (last ? bottomRoom : 0);
}

Layout layout(const QRectF& row, int titleLines, bool hasInfo, Qt::LayoutDirection direction) {
    Layout l;
    l.card = QRectF(row.left() + gap, row.top() + gap, row.width() - 2 * gap, cardHeight(titleLines, hasInfo));
    // Laid out left to right, then mirrored for right-to-left text.
    l.action = QRectF(l.card.left(), l.card.top(), actionWidth, l.card.height());
    l.separator = QRectF(l.action.right(), l.card.top(), 1, l.card.height());
    l.body = QRectF(l.separator.right(), l.card.top(), l.card.right() - l.separator.right(), l.card.height());
    const QRectF content = l.body.adjusted(bodyPadding, bodyPadding, -bodyPadding, -bodyPadding);
    l.title = QRectF(content.left(), content.top(), content.width(), titleLine * std::clamp(titleLines, 1, 2));
    if (hasInfo) {
        l.bar = QRectF(content.left(), l.title.bottom() + infoGap, content.width(), barHeight);
        l.info = QRectF(content.left(), l.bar.bottom() + infoGap, content.width(), infoLine);
    }
    if (direction == Qt::RightToLeft) {
        // Reflects about the row's middle: in a row from 0 to 400, the action area at 12..60 moves
        // to 340..388.
        auto mirror = [&row](QRectF& r) {
            if (!r.isNull())
                r.moveLeft(row.left() + row.right() - r.right());
        };
        for (QRectF* r : {&l.card, &l.action, &l.separator, &l.body, &l.title, &l.bar, &l.info})
            mirror(*r);
    }
    return l;
}

SwitchFrame switchIn(double t) {
    t = std::clamp(t, 0.0, 1.0);
    static const QEasingCurve fade(QEasingCurve::OutCubic);
    static const QEasingCurve grow(QEasingCurve::OutBack);
    // The fade ends at t = 0.6, which is 180 of the 300 ms; t = 0.3 gives an opacity of 0.875.
    return {fade.valueForProgress(std::min(t / 0.6, 1.0)), grow.valueForProgress(t)};
}

} // namespace profile_tile
