#pragma once

#include "core/theme/app_icons.h"

#include <QLabel>

// A glyph shown as a label's picture in a palette role's colour: drawn again whenever the palette changes, so a
// theme switch recolours it at once (a picture made once keeps the colours of the theme it was made in).
class GlyphLabel : public QLabel {
    Q_OBJECT
public:
    GlyphLabel(Glyph glyph, int size, IconRole role = IconRole::onSurfaceVariant, QWidget* parent = nullptr);

    void setGlyph(Glyph glyph);
    Glyph glyph() const { return glyph_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void render();

    Glyph glyph_;
    int size_;
    IconRole role_;
};
