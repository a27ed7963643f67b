#pragma once

#include "features/profile/widget/profile_look.h"

#include <QAbstractButton>

// One of the options page's large tiles: a rounded outlined panel with an icon over a one-line label, the whole
// tile the target.
class FixButton final : public QAbstractButton {
    Q_OBJECT

public:
    FixButton(Glyph glyph, const QString& label, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {120, 120}; }
    // 32 on mobile widths, else 40.
    void setCompact(bool compact);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Glyph glyph_;
    bool compact_ = false;
    bool hovered_ = false;
};
