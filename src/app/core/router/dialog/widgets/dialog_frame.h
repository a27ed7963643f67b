#pragma once

#include "core/theme/app_icons.h"
#include "core/theme/material_metrics.h"

#include <QString>

#include <optional>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The common shape of the app's dialogs: 24 px padding, an optional icon (24 px, secondary colour) above a
// centred title, the body, and the buttons at the trailing end of the last row.
class DialogFrame {
public:
    DialogFrame(QDialog* dialog, const QString& title, std::optional<Glyph> icon = std::nullopt);

    // Adds content to the body, between 280 and 560 wide; scrollable puts it in a frameless scroll area.
    void addBody(QWidget* content, bool scrollable = false, int minWidth = 280, int maxWidth = 560);
    // A label of body text (plain, wrapped, selectable when asked).
    static class QLabel* bodyText(const QString& text, bool selectable = false);
    // A button in the button row, in reading order; object name for tests.
    QPushButton* addButton(const QString& text, material::Kind kind, const QString& objectName);

    QVBoxLayout* layout() const { return layout_; }
    QHBoxLayout* buttons() const { return buttons_; }

private:
    QDialog* dialog_;
    QVBoxLayout* layout_;
    QVBoxLayout* body_;
    QHBoxLayout* buttons_;
};
