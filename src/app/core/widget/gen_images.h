#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QSvgRenderer>
#include <QWidget>

#include <optional>

// A raster picture that fits inside its box (contain), centred; a new picture replaces the old one only once it is
// loaded, so the view never goes blank in between.
class AssetImageView final : public QWidget {
public:
    explicit AssetImageView(const QString& path, QWidget* parent = nullptr);

    void setPath(const QString& path);
    const QPixmap& pixmap() const { return pixmap_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap pixmap_;
};

// A vector picture scaled to fit inside its box (contain), centred and clipped to it; with a colour filter every
// painted pixel takes that colour.
class SvgImageView final : public QWidget {
public:
    SvgImageView(const QString& path, std::optional<QColor> colorFilter, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer renderer_;
    std::optional<QColor> colorFilter_;
};

// The accessor of a raster asset.
struct AssetGenImage {
    QString path;
    AssetImageView* image(QWidget* parent = nullptr) const { return new AssetImageView(path, parent); }
};

// The accessor of a vector asset; a given width or height fixes that side of the view.
struct SvgGenImage {
    QString path;
    SvgImageView* svg(std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt,
                      std::optional<QColor> colorFilter = std::nullopt, QWidget* parent = nullptr) const;
};

// The image assets.
namespace Assets::images {
// Drawn by the home screen's connect button.
inline const AssetGenImage emblem{QStringLiteral(":/assets/images/emblem.png")};
inline const SvgGenImage logo{QStringLiteral(":/assets/images/logo.svg")};
} // namespace Assets::images
