#pragma once

#include <QPainter>
#include <QWidget>

#include <functional>

// A widget whose whole look is one paint function: for the small decorations of the profile dialogs.
class PaintBox final : public QWidget {
    Q_OBJECT

public:
    using Paint = std::function<void(QPainter& painter, const QRectF& rect)>;

    PaintBox(Paint paint, QSize size, QWidget* parent = nullptr)
        : QWidget(parent)
        , paint_(std::move(paint))
        , size_(size) {}

    QSize sizeHint() const override { return size_; }
    void setPaint(Paint paint) {
        paint_ = std::move(paint);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (paint_)
            paint_(painter, QRectF(rect()));
    }

private:
    Paint paint_;
    QSize size_;
};
