#pragma once

#include "core/theme/app_icons.h"

#include <QAbstractButton>

// A floating action button: a rounded square in the primary container colour with a glyph; 40 px small, 56 px
// regular.
class FloatingButton : public QAbstractButton {
    Q_OBJECT
public:
    FloatingButton(Glyph glyph, int side, int glyphSize, const QString& toolTip, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(side_, side_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph glyph_;
    int side_;
    int glyphSize_;
};
