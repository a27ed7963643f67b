#pragma once

#include "core/theme/app_icons.h"

#include <QAbstractButton>
#include <QPixmap>

// A floating action button: a rounded square in the primary container colour with a glyph; 40 px small, 56 px
// regular. It floats over the proxy list and is repainted with every frame of it, so its look is painted once per
// state into a picture and copied from then on.
class FloatingButton : public QAbstractButton {
    Q_OBJECT
public:
    FloatingButton(Glyph glyph, int side, int glyphSize, const QString& toolTip, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(side_, side_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintLook(QPainter& painter, const QRectF& area) const;

    // What the picture was painted for.
    struct LookKey {
        qint64 palette = 0;
        qreal dpr = 0;
        QSize size;
        int state = -1;
        bool operator==(const LookKey&) const = default;
    };
    QPixmap look_;
    LookKey lookKey_;
    Glyph glyph_;
    int side_;
    int glyphSize_;
};
