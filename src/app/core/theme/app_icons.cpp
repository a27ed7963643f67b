/*
 * Turns the glyphs of an icon font into QIcons and pixmaps. Each QIcon owns an engine that
 * remembers the glyph, its style and either a palette role or a fixed colour. When Qt asks for the
 * icon, the engine works out the colour for the mode and calls the one drawing routine, which the
 * plain pixmap function uses as well. The font is looked up once, at first use; without it the
 * icons come out blank.
 */
#include "core/theme/app_icons.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmapCache>

#include <optional>
#include <variant>

namespace {

// Where Debian's fonts-material-design-icons-iconfont puts the font.
constexpr auto iconFontPath = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
constexpr auto iconFontFamily = "Material Icons";

// Tries the known file first, then the installed families. An empty answer makes the drawing
// routine return without painting.
QString loadFontFamily() {
    if (QFile::exists(QString::fromLatin1(iconFontPath))) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(iconFontPath));
        // A file that cannot be loaded gives the id -1 and an empty list, so the search goes on
        // below.
        const auto families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            return families.first();
    }
    // Installed elsewhere and known to fontconfig.
    if (QFontDatabase::families().contains(QString::fromLatin1(iconFontFamily)))
        return QString::fromLatin1(iconFontFamily);
    qWarning("icon font not found; install fonts-material-design-icons-iconfont");
    return {};
}

// Filled, as the font draws it, or outlined: the glyph's contour stroked (the font has no outlined variants).
enum class GlyphStyle { filled, outlined };

void paintGlyph(QPainter& painter, const QRectF& box, Glyph glyph, const QColor& color,
                GlyphStyle style = GlyphStyle::filled) {
    const QString family = AppIcons::fontFamily();
    if (family.isEmpty() || box.isEmpty())
        return;
    // The glyphs fill their em square: the pixel size is the box's side, centred on the advance and the line.
    const qreal side = std::min(box.width(), box.height());
    QFont font(family);
    font.setPixelSize(std::max(1, qRound(side)));
    // Without merging, a glyph this font lacks is not borrowed from another font.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF metrics(font);
    // The enum's value is the character itself, so it has to fit in one UTF-16 unit.
    const QString text{QChar(char16_t(glyph))};
    const qreal advance = metrics.horizontalAdvance(text);
    const qreal x = box.x() + (box.width() - advance) / 2;
    // Text is placed by its baseline, hence the ascent at the end: in a box 24 high at y 0, with
    // ascent 22 and descent 2, the baseline is at 22.
    const qreal y = box.y() + (box.height() - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color);
    // Icons never mirror with the layout direction: they are pictures, not text.
    painter.setLayoutDirection(Qt::LeftToRight);
    if (style == GlyphStyle::filled) {
        painter.drawText(QPointF(x, y), text);
    } else {
        QPainterPath contour;
        contour.addText(QPointF(x, y), font, text);
        // Drawn inside the contour's own line, so the outlined glyph keeps the filled one's size.
        const qreal line = std::max<qreal>(1.0, side / 12);
        QPainterPathStroker stroker;
        // A stroke lies half on each side of the contour, so it is made twice as wide and the clip
        // cuts the outer half. With side 24 the line is 2 and the stroke 4; below side 12 the line
        // stays at 1.
        stroker.setWidth(line * 2);
        stroker.setJoinStyle(Qt::RoundJoin);
        painter.setClipPath(contour);
        painter.fillPath(stroker.createStroke(contour), color);
    }
    // Gives the caller back its own clip, font, pen and layout direction.
    painter.restore();
}

QPalette::ColorRole paletteRole(IconRole role) {
    switch (role) {
    case IconRole::onSurface:
        return QPalette::WindowText;
    case IconRole::onSurfaceVariant:
        return QPalette::PlaceholderText;
    case IconRole::primary:
        return QPalette::Highlight;
    case IconRole::onPrimary:
        return QPalette::HighlightedText;
    case IconRole::error:
        return QPalette::BrightText;
    case IconRole::outline:
        return QPalette::Dark;
    }
    // A role not listed above is drawn like onSurface.
    return QPalette::WindowText;
}

// Draws a glyph for QIcon in the colour its mode asks for, resolved when painted so a theme change recolours it.
class GlyphIconEngine final : public QIconEngine {
public:
    GlyphIconEngine(Glyph glyph, std::variant<IconRole, QColor> colour, GlyphStyle style = GlyphStyle::filled)
        : glyph_(glyph)
        , colour_(std::move(colour))
        , style_(style) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        paintGlyph(*painter, rect, glyph_, colourFor(mode), style_);
    }

    // The key holds the resolved colour, so a new theme misses the old entries instead of showing
    // them. A filled glyph at 24 by 24 ends in ":24x24:0".
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        const QColor colour = colourFor(mode);
        const QString key = QStringLiteral("appicon:%1:%2:%3x%4:%5")
                                .arg(int(glyph_))
                                .arg(colour.rgba())
                                .arg(size.width())
                                .arg(size.height())
                                .arg(int(style_));
        QPixmap cached;
        if (QPixmapCache::find(key, &cached))
            return cached;
        // At least 1 by 1, since a painter cannot begin on a null pixmap.
        QPixmap result(size.expandedTo(QSize(1, 1)));
        result.fill(Qt::transparent);
        QPainter painter(&result);
        paintGlyph(painter, QRectF(QPointF(0, 0), QSizeF(result.size())), glyph_, colour, style_);
        // Painting ends before the pixmap is shared with the cache and the caller.
        painter.end();
        QPixmapCache::insert(key, result);
        return result;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new GlyphIconEngine(glyph_, colour_, style_); }
    QString key() const override { return QStringLiteral("appglyph"); }
    // Pads the number to four hex digits: 0xe5 gives "glyph-00e5".
    QString iconName() override { return QStringLiteral("glyph-%1").arg(int(glyph_), 4, 16, QLatin1Char('0')); }

private:
    // A fixed colour changes only when disabled, where its opacity drops to 38 percent, and it
    // ignores selection. A role gives way to the disabled onSurface colour or, when selected, to
    // onPrimary.
    QColor colourFor(QIcon::Mode mode) const {
        const QPalette palette = QGuiApplication::palette();
        if (const auto* fixed = std::get_if<QColor>(&colour_)) {
            if (mode != QIcon::Disabled)
                return *fixed;
            QColor faded = *fixed;
            faded.setAlphaF(faded.alphaF() * 0.38f);
            return faded;
        }
        const auto role = std::get<IconRole>(colour_);
        if (mode == QIcon::Disabled)
            return AppIcons::roleColor(palette, IconRole::onSurface, QPalette::Disabled);
        if (mode == QIcon::Selected)
            return AppIcons::roleColor(palette, IconRole::onPrimary);
        return AppIcons::roleColor(palette, role);
    }

    Glyph glyph_;
    std::variant<IconRole, QColor> colour_;
    GlyphStyle style_;
};

} // namespace

namespace AppIcons {

QString fontFamily() {
    // Needs a running QGuiApplication at the first call. An empty result is kept too, so a font
    // installed later is found only after a restart.
    static const QString family = loadFontFamily();
    return family;
}

QColor roleColor(const QPalette& palette, IconRole role, QPalette::ColorGroup group) {
    return palette.color(group, paletteRole(role));
}

QIcon icon(Glyph glyph, IconRole role) {
    // QIcon takes ownership of the engine.
    return QIcon(new GlyphIconEngine(glyph, role));
}

QIcon icon(Glyph glyph, const QColor& color) {
    return QIcon(new GlyphIconEngine(glyph, color));
}

QIcon outlinedIcon(Glyph glyph, IconRole role) {
    return QIcon(new GlyphIconEngine(glyph, role, GlyphStyle::outlined));
}

// The size is in device pixels and the result keeps a ratio of 1, so the caller does the scaling.
// Each call paints anew, without the cache.
QPixmap pixmap(Glyph glyph, QSize deviceSize, const QColor& color) {
    QPixmap result(deviceSize.expandedTo(QSize(1, 1)));
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paintGlyph(painter, QRectF(QPointF(0, 0), QSizeF(result.size())), glyph, color);
    return result;
}

} // namespace AppIcons
