#pragma once

#include "core/theme/app_icons.h"
#include "core/theme/material_metrics.h"

class QAbstractButton;
class QCheckBox;
class QFrame;
class QPushButton;
class QToolButton;
class QWidget;

// How a screen asks for a control's look: the kind is a property the application style reads, so screens name
// what a control is and never style it themselves.
namespace material {

void setKind(QWidget* widget, Kind kind);
Kind kindOf(const QWidget* widget);

// A push button of a kind with an optional leading glyph (18 px, coloured like the label).
QPushButton* button(const QString& text, Kind kind, QWidget* parent = nullptr);
QPushButton* button(const QString& text, Kind kind, Glyph glyph, QWidget* parent = nullptr);

// A check box drawn as a switch (52 × 32).
QCheckBox* switchToggle(QWidget* parent = nullptr);

// A 40 × 40 round icon button with a tool tip (which is also its accessible name).
QToolButton* iconButton(Glyph glyph, const QString& toolTip, QWidget* parent = nullptr);

// Marks the text field as failing its check: the outline and label take the error colour.
void setFieldError(QWidget* field, bool error);

} // namespace material
