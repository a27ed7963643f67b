/*
 * Draws a country code as an icon at the moment of painting, at the size and pixel ratio then
 * asked for. The engine stores nothing but the code. Each paint uses the flag picture, or, when
 * the code leads to the placeholder asset, writes the code on a plate in the colours the theme has
 * at that time.
 */
#include "core/widget/country_flag.h"

#include "core/theme/widget/material_style.h"
#include "features/proxy/widget/ip_country_flag.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

class FlagEngine final : public QIconEngine {
public:
    explicit FlagEngine(QString code)
        : code_(std::move(code)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const double side = std::min(rect.width(), rect.height());
        // The largest centred square: a rectangle of 48 × 32 gives a side of 32, moved 8 to the
        // right.
        const QRectF plate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (IPCountryFlag::flagAsset(code_) != IPCountryFlag::placeholderAsset()) {
            const double radius = std::min(8.0, side / 4);
            QPainterPath clip;
            clip.addRoundedRect(plate, radius, radius);
            // Intersecting keeps a clip the caller has already set on the painter.
            painter->setClipPath(clip, Qt::IntersectClip);
            const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            const int whole = std::max(1, int(std::ceil(side)));
            // The source rectangle counts the picture's own pixels, hence the factor: a side of 20
            // at ratio 2 reads 40 × 40 pixels.
            painter->drawPixmap(plate, IPCountryFlag::picture(code_, whole, dpr),
                                QRectF(QPointF(0, 0), QSizeF(whole, whole) * dpr));
            painter->restore();
            return;
        }
        const auto* style = qobject_cast<MaterialStyle*>(QApplication::style());
        // Under a style other than MaterialStyle there is no scheme to ask, so a light one is made
        // from a fixed seed.
        const ColorScheme scheme = style ? style->scheme() : ColorScheme::fromSeed(0xFF293CA0, Brightness::light);
        painter->setPen(Qt::NoPen);
        painter->setBrush(scheme.tertiaryContainer);
        painter->drawRoundedRect(plate, side / 5, side / 5);
        QFont font = painter->font();
        // A side of 32 gives 12 px letters; a side of 12 would give 4 and is raised to 6.
        font.setPixelSize(std::max(6, int(side * 0.4)));
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(scheme.onTertiaryContainer);
        painter->drawText(plate, Qt::AlignCenter, code_);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap result(size);
        // A new QPixmap has undefined content, and the corners outside the plate are not painted.
        result.fill(Qt::transparent);
        QPainter painter(&result);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return result;
    }

    QIconEngine* clone() const override { return new FlagEngine(code_); }

private:
    QString code_;
};

} // namespace

QIcon countryFlagIcon(const QString& countryCode) {
    if (countryCode.isEmpty())
        return {};
    // The QIcon takes ownership of the engine. Upper-casing makes "de" and "DE" draw alike.
    return QIcon(new FlagEngine(countryCode.toUpper()));
}
