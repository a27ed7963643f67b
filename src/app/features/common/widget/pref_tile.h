#pragma once

#include "core/theme/app_icons.h"

#include <QAbstractButton>

class GlyphLabel;
class QLabel;
class QHBoxLayout;

// A list row of the settings: a leading glyph, a title, an optional subtitle under it and an optional trailing
// widget; the whole row is one button (click, Space or Enter), with the hover and focus layers of the style.
class PrefTile : public QAbstractButton {
    Q_OBJECT
public:
    PrefTile(Glyph glyph, const QString& title, QWidget* parent = nullptr);

    void setGlyph(Glyph glyph);
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    QString subtitle() const;
    // Takes the widget; it sits at the trailing end.
    void setTrailing(QWidget* widget);

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int minimumRowHeight() const;

    GlyphLabel* icon_;
    QLabel* title_;
    QLabel* subtitle_;
    QHBoxLayout* row_;
    QWidget* trailing_ = nullptr;
};
