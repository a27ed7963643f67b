/*
 * Paints raster and vector pictures into a widget with their proportions kept. The raster view
 * scales an already loaded pixmap on each paint. The vector view renders its document anew at the
 * current size, straight onto the widget or, with a colour filter, through an off-screen layer
 * that is tinted before it is drawn.
 */
#include "core/widget/gen_images.h"

#include <QPainter>

AssetImageView::AssetImageView(const QString& path, QWidget* parent)
    : QWidget(parent) {
    setPath(path);
}

void AssetImageView::setPath(const QString& path) {
    QPixmap next(path);
    if (next.isNull())
        return;
    pixmap_ = std::move(next);
    update();
}

void AssetImageView::paintEvent(QPaintEvent*) {
    if (pixmap_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF size = pixmap_.deviceIndependentSize();
    // A picture of 200 × 100 in a widget of 100 × 100 becomes 100 × 50 and is drawn 25 below the
    // top.
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    painter.drawPixmap(QRectF(QPointF(width() - size.width(), height() - size.height()) / 2.0, size), pixmap_,
                       QRectF(pixmap_.rect()));
}

SvgImageView::SvgImageView(const QString& path, std::optional<QColor> colorFilter, QWidget* parent)
    : QWidget(parent)
    , renderer_(path)
    , colorFilter_(std::move(colorFilter)) {
    renderer_.setAspectRatioMode(Qt::KeepAspectRatio);
}

QSize SvgImageView::sizeHint() const {
    return renderer_.defaultSize();
}

void SvgImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setClipRect(rect());
    if (!colorFilter_) {
        renderer_.render(&painter, QRectF(rect()));
        return;
    }
    // The layer is sized in device pixels and told its ratio, so drawing still uses widget units:
    // 100 × 40 at ratio 2 makes 200 × 80 pixels and stays sharp.
    QImage layer(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(devicePixelRatioF());
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        renderer_.render(&layerPainter, QRectF(rect()));
        // SourceIn keeps the layer's alpha and replaces its colour. Done directly on the widget,
        // it would colour the background as well.
        layerPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        layerPainter.fillRect(rect(), *colorFilter_);
    }
    painter.drawImage(QPointF(0, 0), layer);
}

SvgImageView* SvgGenImage::svg(std::optional<int> width, std::optional<int> height, std::optional<QColor> colorFilter,
                               QWidget* parent) const {
    auto* view = new SvgImageView(path, std::move(colorFilter), parent);
    if (width)
        view->setFixedWidth(*width);
    if (height)
        view->setFixedHeight(*height);
    return view;
}
