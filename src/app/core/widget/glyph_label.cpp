/*
 * Renders a glyph to a pixmap of fixed logical size when it is created, given another glyph or
 * told of a palette change, reading the device pixel ratio anew each time.
 */
#include "core/widget/glyph_label.h"

#include <QEvent>

GlyphLabel::GlyphLabel(Glyph glyph, int size, IconRole role, QWidget* parent)
    : QLabel(parent)
    , glyph_(glyph)
    , size_(size)
    , role_(role) {
    setFixedSize(size, size);
    render();
}

void GlyphLabel::setGlyph(Glyph glyph) {
    // Setting the current glyph again costs no rendering.
    if (glyph == glyph_)
        return;
    glyph_ = glyph;
    render();
}

void GlyphLabel::render() {
    setPixmap(AppIcons::icon(glyph_, role_).pixmap(QSize(size_, size_), devicePixelRatioF()));
}

void GlyphLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        render();
}
