/*
 * Tags widgets with dynamic properties and builds ready-made buttons on top of that, so the look
 * travels as data on the widget until the style reads it back through kindOf. The builders set the
 * kind straight after construction, and a null or untagged widget counts as standard.
 */
#include "core/theme/widget/material_controls.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace material {

namespace {
constexpr auto kindProperty = "materialKind";
constexpr auto errorProperty = "materialError";
} // namespace

void setKind(QWidget* widget, Kind kind) {
    widget->setProperty(kindProperty, int(kind));
    // The kind affects measured size as well as painting, and a property change alone triggers
    // neither a new layout nor a repaint.
    widget->updateGeometry();
    widget->update();
}

Kind kindOf(const QWidget* widget) {
    if (!widget)
        return Kind::standard;
    const QVariant kind = widget->property(kindProperty);
    return kind.isValid() ? Kind(kind.toInt()) : Kind::standard;
}

QPushButton* button(const QString& text, Kind kind, QWidget* parent) {
    auto* result = new QPushButton(text, parent);
    setKind(result, kind);
    return result;
}

QPushButton* button(const QString& text, Kind kind, Glyph glyph, QWidget* parent) {
    auto* result = button(text, kind, parent);
    result->setIcon(AppIcons::icon(glyph, kind == Kind::text || kind == Kind::outlined ? IconRole::primary
                                                                                         : IconRole::onSurface));
    result->setIconSize(QSize(iconSize, iconSize));
    return result;
}

QCheckBox* switchToggle(QWidget* parent) {
    auto* result = new QCheckBox(parent);
    setKind(result, Kind::switchToggle);
    return result;
}

QToolButton* iconButton(Glyph glyph, const QString& toolTip, QWidget* parent) {
    auto* result = new QToolButton(parent);
    result->setIcon(AppIcons::icon(glyph));
    result->setIconSize(QSize(24, 24));
    result->setAutoRaise(true);
    result->setFixedSize(40, 40);
    result->setToolTip(toolTip);
    result->setAccessibleName(toolTip);
    return result;
}

void setFieldError(QWidget* field, bool error) {
    // An unset property reads as false, so clearing a field that never failed ends here without a
    // repaint.
    if (field->property(errorProperty).toBool() == error)
        return;
    field->setProperty(errorProperty, error);
    field->update();
}

} // namespace material
