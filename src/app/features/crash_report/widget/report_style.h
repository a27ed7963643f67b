#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <functional>

// Small drawing helpers the report dialog's views share.
namespace report_style {

// A rounded box filled with a colour computed at paint time (so it follows the theme) and an optional border.
class TintedBox : public QFrame {
public:
    using Colors = std::function<std::pair<QColor, QColor>(const QWidget&)>; // fill, border (invalid: none)
    TintedBox(Colors colors, qreal radius, QWidget* parent = nullptr)
        : QFrame(parent)
        , colors_(std::move(colors))
        , radius_(radius) {}
    void setColors(Colors colors) {
        colors_ = std::move(colors);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto [fill, border] = colors_(*this);
        painter.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    }

private:
    Colors colors_;
    qreal radius_;
};

inline QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

inline QLabel* label(const QString& text, qreal scale = 1.0, bool bold = false, bool muted = false) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    if (scale != 1.0)
        f.setPointSizeF(f.pointSizeF() * scale);
    f.setBold(bold);
    l->setFont(f);
    if (muted)
        l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

// The monospace family with its fallbacks.
inline QFont mono(QFont base) {
    base.setFamilies({QStringLiteral("monospace"), QStringLiteral("Menlo"), QStringLiteral("Consolas"),
                      QStringLiteral("Courier New")});
    base.setStyleHint(QFont::Monospace);
    return base;
}

// A label whose width stays that of its widest time ("88:88"), so a ticking time does not jitter (Qt 6.4 cannot
// ask the font for tabular figures).
inline void holdTimeWidth(QLabel* label, const QString& widest = QStringLiteral("88:88")) {
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(widest));
}

} // namespace report_style
