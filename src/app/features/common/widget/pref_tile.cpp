/*
 * Lays out and paints a full-width settings row that behaves as one button: an icon, a title with
 * an optional subtitle, and an optional trailing widget. The labels and the icon let mouse events
 * through, so clicks and hover belong to the row. The subtitle's hidden flag is shared state:
 * setSubtitle sets it, and the height calculations read it to choose the minimum height. Painting
 * covers the background and the hover, focus and press layer, while the child widgets draw the
 * content.
 */
#include "features/common/widget/pref_tile.h"

#include "core/theme/material_metrics.h"
#include "core/theme/widget/material_style.h"
#include "core/widget/glyph_label.h"
#include "features/settings/widget/leading_label.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

PrefTile::PrefTile(Glyph glyph, const QString& title, QWidget* parent)
    : QAbstractButton(parent)
    , icon_(new GlyphLabel(glyph, 24, IconRole::onSurfaceVariant, this))
    , title_(new LeadingLabel(title, this))
    , subtitle_(new LeadingLabel(QString(), this))
    , row_(new QHBoxLayout(this)) {
    // Makes Qt repaint the row when the mouse enters or leaves, which paintEvent needs for its
    // hover layer.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
    row_->setContentsMargins(16, 8, 24, 8);
    row_->setSpacing(16);
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row_->addWidget(icon_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_->setObjectName(QStringLiteral("title"));
    title_->setForegroundRole(QPalette::WindowText);
    // Wrapping makes the layout's height depend on its width, which heightForWidth passes on.
    title_->setWordWrap(true);
    subtitle_->setObjectName(QStringLiteral("subtitle"));
    subtitle_->setWordWrap(true);
    subtitle_->setForegroundRole(QPalette::PlaceholderText);
    // The row starts without a subtitle, and an empty label left visible would count as a second
    // line in the row's height.
    subtitle_->hide();
    for (auto* label : {title_, subtitle_}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    // The stretch gives the texts all spare width and so pushes a trailing widget to the far edge.
    row_->addLayout(texts, 1);
}

void PrefTile::setGlyph(Glyph glyph) {
    icon_->setGlyph(glyph);
}

// The accessible name is a separate property and must be updated along with the label, or screen
// readers would keep the old title.
void PrefTile::setTitle(const QString& title) {
    title_->setText(title);
    setAccessibleName(title);
}

void PrefTile::setSubtitle(const QString& subtitle) {
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

QString PrefTile::subtitle() const {
    return subtitle_->text();
}

// Replaces any earlier trailing widget; null just removes it. The old one is deleted once control
// returns to the event loop, so it may still be handling an event during this call.
void PrefTile::setTrailing(QWidget* widget) {
    if (trailing_)
        trailing_->deleteLater();
    trailing_ = widget;
    if (widget)
        row_->addWidget(widget, 0, Qt::AlignVCenter);
}

int PrefTile::minimumRowHeight() const {
    // Hidden-ness, not visibility: the row may be measured before it is shown.
    return subtitle_->isHidden() ? 56 : 72;
}

// Content 48 high without a subtitle still gives 56; wrapped text taller than the minimum keeps
// its own height.
QSize PrefTile::sizeHint() const {
    const QSize content = layout() ? layout()->sizeHint() : QSize(200, 56);
    return {content.width(), std::max(content.height(), minimumRowHeight())};
}

int PrefTile::heightForWidth(int width) const {
    // The wrapped labels give the layout a height for each width; the row never gets lower than its minimum.
    const int height = QAbstractButton::heightForWidth(width);
    // A negative height means that the height does not depend on the width. It is passed on
    // unchanged, as raising it to the minimum would turn it into a real height.
    return height < 0 ? height : std::max(height, minimumRowHeight());
}

void PrefTile::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    const bool down = isDown();
    // Focus shows only when the window was last navigated by keyboard, so a mouse click leaves no
    // focus layer behind.
    const bool focused = hasFocus() && (option.state & QStyle::State_KeyboardFocusChange);
    const double opacity = isEnabled() ? material::stateLayerOpacity(underMouse(), focused, down) : 0.0;
    const auto* style = qobject_cast<MaterialStyle*>(QApplication::style());
    QPainter painter(this);
    // Filled first so that the translucent state layer lies over it. The early return below skips
    // only that layer, and a chosen row at rest keeps its background.
    if (isChecked() && style) // a chosen row
        painter.fillRect(rect(), style->scheme().secondaryContainer);
    if (opacity <= 0)
        return;
    // Under another application style there is no colour scheme, and the palette's text colour
    // stands in.
    const QColor layer = style ? style->scheme().onSurface : palette().color(QPalette::WindowText);
    painter.fillRect(rect(), material::withOpacity(layer, opacity));
}

// QAbstractButton reacts to Space by itself but lets Enter pass to the parent. Here Enter calls
// click(), which emits the same clicked signal as the mouse, and the event stops at the row. A
// disabled row ignores click().
void PrefTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Select) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
