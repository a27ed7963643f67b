/*
 * Paints a region code as a square tile in one of three forms: a flag picture, a globe for an
 * empty or "other" code, or the code's first letters on a tint. Whether a picture exists is
 * decided when the code is set, not at each paint, so the code and that result must change
 * together. The constructor and the setter both do this through loadPicture(), and paintEvent()
 * then works from the stored fields alone.
 */
#include "features/settings/widget/region_flag.h"

#include "core/theme/app_icons.h"
#include "features/proxy/widget/ip_country_flag.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

RegionFlag::RegionFlag(QString code, int size, qreal radius, QWidget* parent, bool leadingOnly)
    : QWidget(parent)
    , code_(std::move(code))
    , size_(size)
    , radius_(radius)
    , leadingOnly_(leadingOnly) {
    setObjectName(u"regionFlag"_s);
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    loadPicture();
}

void RegionFlag::setCode(QString code) {
    if (code == code_)
        return;
    code_ = std::move(code);
    loadPicture();
    update();
}

void RegionFlag::loadPicture() {
    // Getting the placeholder back means the code has no flag of its own, which sends painting on
    // to the letters. Empty and "other" are ruled out first, so no asset is looked up for them.
    picture_ = !code_.isEmpty() && code_ != u"other"_s &&
               IPCountryFlag::flagAsset(code_) != IPCountryFlag::placeholderAsset();
}

RegionFlag::~RegionFlag() = default;

void RegionFlag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    QPainterPath clip;
    clip.addRoundedRect(box, radius_, radius_);
    if (leadingOnly_) {
        // Square the trailing side: the chip's border rounds it.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QRectF half = box;
        half.setWidth(box.width() / 2);
        // A 24 px tile gives a half 12 px wide: left-to-right it moves to x 12 to 24,
        // right-to-left it stays at 0 to 12. United with the rounded clip, it fills the corners on
        // that side.
        if (!rtl)
            half.moveLeft(box.center().x());
        QPainterPath square;
        square.addRect(half);
        clip = clip.united(square);
    }
    painter.setClipPath(clip);
    if (picture_) {
        // The picture covers the tile.
        const qreal dpr = devicePixelRatioF();
        // The source rectangle is in device pixels: size 24 at ratio 2 reads 48 by 48 pixels and
        // draws them into the 24 by 24 box.
        painter.drawPixmap(box, IPCountryFlag::picture(code_, size_, dpr), QRectF(QPointF(0, 0), QSizeF(size_, size_) * dpr));
        return;
    }
    const bool globe = code_.isEmpty() || code_ == u"other"_s;
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(globe ? 0.10f : 0.16f);
    painter.fillPath(clip, fill);
    if (globe) {
        // Two thirds in whole pixels: size 24 gives a 16 px glyph with 4 px left on each side.
        const int glyph = size_ * 2 / 3;
        const qreal dpr = devicePixelRatioF();
        const QPixmap pixmap = AppIcons::pixmap(Glyph::publicGlobe, QSize(glyph, glyph) * dpr,
                                                palette().color(QPalette::WindowText));
        const QRectF target((size_ - glyph) / 2.0, (size_ - glyph) / 2.0, glyph, glyph);
        painter.drawPixmap(target, pixmap, pixmap.rect());
        return;
    }
    QFont label = font();
    label.setBold(true);
    // Size 24 gives 9 px text; size 18 would give 7, so the floor of 8 applies.
    label.setPixelSize(std::max(8, size_ * 2 / 5));
    painter.setFont(label);
    painter.setPen(palette().color(QPalette::WindowText));
    // Cutting this code to three characters would show "IR-", so it has its own label.
    const QString shown = code_ == u"ir-shir"_s ? u"IR"_s : code_.left(3).toUpper();
    painter.drawText(box, Qt::AlignCenter, shown);
}
